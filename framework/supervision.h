// Time and carrier supervision.
#pragma once

#include <cstdint>

// The clock readings and the time accounting it works from.
#include "os/door_time.h"

#include "os/clock.h"

void CheckTime(int32_t& lastKeyTime);
[[noreturn]] void CheckCarrier();

// The status refresh of a wait's passes: the status lines (and with them the
// time accounting) are refreshed once for every 30-second mark of the clock
// that has come since the pass before, so a mark falls to the first pass
// after it even when no pass lands in its very second.
struct StatusRefresh {
    int32_t lastPassSecond;  // seconds since midnight
};
// A wait starting now: a mark in this very second is still to come.
StatusRefresh StatusRefreshFromNow();
void RefreshStatusOnTime(StatusRefresh& refresh);

// When the next pass of a supervised wait is due: the start of the next
// wall-clock second (a little after it, so the pass reads the new second),
// or one second on a fake clock, whose waits advance it to the deadline.
pc::MonoTime NextPassDeadline();
