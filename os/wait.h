// The one waiting primitive: block in poll() until the caller's line or the
// sysop's keyboard has input, a signal arrives, or the deadline passes.
// Nothing in the door spins.
#pragma once

#include "os/clock.h"

namespace pc {

enum WaitResult : unsigned {
    kWaitTimeout = 0,
    kWaitLine = 1,      // the caller's line has input (or hung up)
    kWaitKeyboard = 2,  // the sysop's keyboard has input
    kWaitSignal = 4,    // SIGHUP/SIGTERM or another handled signal
};

// Returns a mask of WaitResult bits (0 on timeout). The line and keyboard
// descriptors are whatever is open at the time (either may be absent).
// Renders the sysop's screen before blocking. With a fake clock, a wait that
// would block advances the clock to the deadline instead.
unsigned WaitForInput(MonoTime deadline);

// Descriptors watched by WaitForInput; -1 when absent. Set by the line and
// sysop-console modules when they open and close.
void SetLineWaitFd(int fd);
void SetKeyboardWaitFd(int fd);

// Signal plumbing: SIGHUP, SIGTERM, SIGINT and SIGQUIT are recorded (a
// carrier loss for the door), SIGPIPE is ignored. Installed once at start-up.
void InstallSignalHandlers();
bool HangupSignalled();          // one of them seen
void ClearHangupForTest();
int SignalWakeFd();              // read end of the self-pipe

}  // namespace pc
