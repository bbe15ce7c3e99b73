// The call's wait for the board's locks. A lock is only ever tried without
// blocking; between two tries the door waits in its one wait loop, so the
// sysop's console, the viewers and the caller's line are served meanwhile.
// The limit counts on the door's clock over every file of the call, and a
// hang-up ends the wait at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "userbase/user_base.h"

namespace ub {

// How long the board's locks may keep one call waiting, all files together.
constexpr std::chrono::seconds kLockWaitLimit{kLockWaitSeconds};
// A wait longer than this tells the caller that the board is busy.
constexpr std::chrono::seconds kBusyLineAfter{1};

// What the door does while it waits; the application sets them for its
// call, a run without them only waits.
struct LockWaitHooks {
    // Between tries: the caller's line and time, which may end the call.
    std::function<void()> supervise;
    // true once a wait has lasted kBusyLineAfter, false when that wait ends.
    std::function<void(bool)> busyLine;
};
void SetLockWaitHooks(LockWaitHooks hooks);

enum class LockOutcome { kTaken, kTimedOut, kHungUp };

// Calls tryOnce (which must not block) until it returns true, the call's
// limit is spent or the caller hangs up.
LockOutcome WaitForBoardLock(const std::function<bool()>& tryOnce);

// Why a lock was not taken, for the error log: "the board's lock was not
// granted within 10 s", or the caller hung up while the door waited.
std::string LockNotTaken(LockOutcome outcome);

// For work that runs long without waiting (an SQL statement): serves the
// wait loop's sources once, without blocking; true when the caller has hung
// up. It never ends the call itself (it runs inside the database's code):
// the work is abandoned and SuperviseCall runs once it has unwound.
bool ServeWhileWorking();
// Runs the supervise hook (which may end the call).
void SuperviseCall();

// The limit's clock starts again (a new call in a test).
void ResetBoardLockForTest();

}  // namespace ub
