#include "terminal/delay.h"

#include <chrono>

#include "os/clock.h"
#include "os/wait.h"
#include "screen/sysop_console.h"

namespace {

// n x 18 ticks of the PC timer, which ticks 18.2065 times a second.
pc::MonoTime DelayDeadline(int16_t seconds) {
    const auto length = std::chrono::nanoseconds(static_cast<int64_t>(seconds) * 18 * 1'000'000'000LL * 10'000 / 182'065);
    return pc::CurrentClock().Monotonic() + length;
}

// Waits until the deadline, watching `watch`; stops early when a signal
// arrives or the caller's line hangs up (the board is hanging up or ending
// the door, and the step after the pause is what notices it) or when `done`
// says so.
template <typename Done>
bool WaitUntil(pc::MonoTime deadline, unsigned watch, Done done) {
    for (;;) {
        if (done()) return true;
        if (pc::CurrentClock().Monotonic() >= deadline) return false;
        if (pc::WaitWatching(deadline, watch) & (pc::kWaitSignal | pc::kWaitHangup)) return false;
    }
}

}  // namespace

void Delay(int16_t seconds) {
    if (seconds <= 0) return;
    // Line input must not end the pause, so the line is not watched at all:
    // unread caller bytes would otherwise wake the wait again and again.
    WaitUntil(DelayDeadline(seconds), 0, [] { return false; });
}

bool DelayOrLocalKey(int16_t seconds) {
    if (seconds <= 0) return pc::LocalKeyWaiting();
    return WaitUntil(DelayDeadline(seconds), pc::kWaitKeyboard, [] { return pc::LocalKeyWaiting(); });
}
