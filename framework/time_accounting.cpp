/*
 * Derives the call's minute counts in door afresh from the clock on each run, so repeated runs add
 * nothing up.
 */
#include "framework/time_accounting.h"

#include <algorithm>
#include <cstdint>

#include "core/door_context.h"
#include "core/saturate.h"
#include "os/door_time.h"

namespace {

constexpr int16_t kMinutesPerDay = 1440;

}  // namespace

void TimeAccounting() {
    int32_t now = MinuteOfDayNow();
    // Past midnight: with a start at 1430 and the clock at 10, now becomes 1450 and minutesInDoor
    // 20.
    if (now < door.doorStartMinute) now += kMinutesPerDay;
    door.nowMinute = SaturateToInt16(now);
    door.minutesInDoor = SaturateToInt16(now - door.doorStartMinute);
    int32_t used = now - door.logonMinute;
    if (used < 0) used += kMinutesPerDay;
    door.minutesUsed = SaturateToInt16(used);
    // A positive timeAdjust shortens the call; -5 gives five minutes more.
    int32_t left = int32_t{door.minutesAtEntry} - door.timeAdjust - door.minutesInDoor;
    door.minutesLeft = left < 1 ? 0 : SaturateToInt16(left);
}
