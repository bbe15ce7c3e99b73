/*
 * Reads the current clock as seconds, minutes or text, and derives from the door context's start
 * and logon minutes the time used and left.
 */
#include "os/door_time.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/door_context.h"
#include "os/clock.h"

namespace {

constexpr int16_t kMinutesPerDay = 1440;

int16_t ToInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

int32_t SecondsNow() {
    pc::WallTime t = pc::CurrentClock().Now();
    return static_cast<int32_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDayNow() {
    pc::WallTime t = pc::CurrentClock().Now();
    return static_cast<int16_t>(t.hour * 60 + t.minute);
}

std::string TimeOfDayText() {
    pc::WallTime now = pc::CurrentClock().Now();
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
    return text;
}

void TimeAccounting() {
    int32_t now = MinuteOfDayNow();
    // Past midnight the minute runs on beyond 1439: start 1430 and clock 10 give 1450, so 20
    // minutes in the door.
    if (now < door.doorStartMinute) now += kMinutesPerDay;
    door.nowMinute = ToInt16(now);
    door.minutesInDoor = ToInt16(now - door.doorStartMinute);
    int32_t used = now - door.logonMinute;
    // Negative when only the logon fell before midnight: logon 1430, start 5, now 10 gives -1420,
    // then 20.
    if (used < 0) used += kMinutesPerDay;
    door.minutesUsed = ToInt16(used);
    int32_t left = int32_t{door.minutesAtEntry} - door.timeAdjust - door.minutesInDoor;
    door.minutesLeft = left < 1 ? 0 : ToInt16(left);
}
