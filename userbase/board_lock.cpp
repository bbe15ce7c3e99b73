#include "userbase/board_lock.h"

#include <algorithm>
#include <utility>

#include "os/clock.h"
#include "os/wait.h"

namespace ub {

namespace {

// A busy file is tried again this often; each wait in between blocks.
constexpr std::chrono::milliseconds kRetryEvery{50};

struct BoardLockState {
    LockWaitHooks hooks;
    std::chrono::nanoseconds spent{0};  // waited for locks so far in this call
};

BoardLockState& State() {
    static BoardLockState state;
    return state;
}

bool Gone(unsigned woke) { return (woke & (pc::kWaitHangup | pc::kWaitSignal)) != 0 || pc::HangupSignalled(); }


// Shows the busy line for as long as it lives, once it is asked for.
class BusyLine {
public:
    ~BusyLine() {
        if (shown_ && State().hooks.busyLine) State().hooks.busyLine(false);
    }
    void Show() {
        if (shown_ || !State().hooks.busyLine) return;
        shown_ = true;
        State().hooks.busyLine(true);
    }

private:
    bool shown_ = false;
};

}  // namespace

void SuperviseCall() {
    if (State().hooks.supervise) State().hooks.supervise();
}

void SetLockWaitHooks(LockWaitHooks hooks) { State().hooks = std::move(hooks); }

LockOutcome WaitForBoardLock(const std::function<bool()>& tryOnce) {
    if (tryOnce()) return LockOutcome::kTaken;
    pc::Clock& clock = pc::CurrentClock();
    BoardLockState& state = State();
    const pc::MonoTime start = clock.Monotonic();
    const pc::MonoTime limit = start + (kLockWaitLimit - state.spent);
    BusyLine busy;
    LockOutcome outcome = LockOutcome::kTimedOut;
    for (;;) {
        const pc::MonoTime now = clock.Monotonic();
        if (now >= limit) break;
        if (now - start >= kBusyLineAfter) busy.Show();
        // The busy line is due at its second, a try at each step.
        pc::MonoTime until = std::min(limit, now + kRetryEvery);
        if (now - start < kBusyLineAfter) until = std::min(until, start + kBusyLineAfter);
        const unsigned woke = pc::WaitWatching(until, 0);
        if (Gone(woke)) {
            SuperviseCall();
            outcome = LockOutcome::kHungUp;
            break;
        }
        SuperviseCall();
        if (tryOnce()) {
            outcome = LockOutcome::kTaken;
            break;
        }
    }
    state.spent += std::min<std::chrono::nanoseconds>(clock.Monotonic() - start, kLockWaitLimit);
    state.spent = std::min<std::chrono::nanoseconds>(state.spent, kLockWaitLimit);
    return outcome;
}

bool ServeWhileWorking() {
    const unsigned woke = pc::WaitWatching(pc::CurrentClock().Monotonic(), 0);
    return Gone(woke);
}

std::string LockNotTaken(LockOutcome outcome) {
    if (outcome == LockOutcome::kHungUp) return "the caller hung up while the door waited for the board's lock";
    return "the board's lock was not granted within the call's " + std::to_string(kLockWaitLimit.count()) + " s";
}

void ResetBoardLockForTest() { State().spent = std::chrono::nanoseconds{0}; }

}  // namespace ub
