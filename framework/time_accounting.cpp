#include "framework/time_accounting.h"

#include <algorithm>
#include <cstdint>

#include "core/door_context.h"
#include "os/door_time.h"

namespace {

constexpr int16_t kMinutesPerDay = 1440;

int16_t ToInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

void TimeAccounting() {
    int32_t now = MinuteOfDayNow();
    if (now < door.doorStartMinute) now += kMinutesPerDay;
    door.nowMinute = ToInt16(now);
    door.minutesInDoor = ToInt16(now - door.doorStartMinute);
    int32_t used = now - door.logonMinute;
    if (used < 0) used += kMinutesPerDay;
    door.minutesUsed = ToInt16(used);
    int32_t left = int32_t{door.minutesAtEntry} - door.timeAdjust - door.minutesInDoor;
    door.minutesLeft = left < 1 ? 0 : ToInt16(left);
}
