// The one waiting primitive: block in poll() until the caller's line or the
// sysop's keyboard has input, a signal arrives, or the deadline passes.
// Nothing in the door spins.
#pragma once

#include <poll.h>

#include <cstddef>

#include "os/clock.h"

namespace pc {

enum WaitResult : unsigned {
    kWaitTimeout = 0,
    kWaitLine = 1,      // the caller's line has input (or hung up)
    kWaitKeyboard = 2,  // the sysop's keyboard has input
    kWaitSignal = 4,    // SIGHUP/SIGTERM or another handled signal
    kWaitService = 32,  // a service's own event (a child process that ended), when watched
};

// Returns a mask of WaitResult bits (0 on timeout). The line and keyboard
// descriptors are whatever is open at the time (either may be absent).
// Renders the sysop's screen before blocking. With a fake clock, a wait that
// would block advances the clock to the deadline instead.
unsigned WaitForInput(MonoTime deadline);

// As WaitForInput, watching only the sources in `watch` (kWaitLine,
// kWaitKeyboard); the signal pipe is always watched. A pause that must not
// end on line input leaves the line out, so unread caller bytes cannot keep
// waking it.
unsigned WaitWatching(MonoTime deadline, unsigned watch);

// Descriptors watched by WaitForInput; -1 when absent. Set by the line and
// sysop-console modules when they open and close.
void SetLineWaitFd(int fd);
void SetKeyboardWaitFd(int fd);

// Signal plumbing: SIGHUP, SIGTERM, SIGINT and SIGQUIT are recorded (a
// carrier loss for the door), SIGPIPE is ignored. Installed once at start-up.
void InstallSignalHandlers();
bool HangupSignalled();          // one of them seen
void ClearHangupForTest();

// The line keeps a small receive buffer of its own; bytes there no longer
// make the descriptor readable, so a wait asks the line first.
void SetLinePendingProbe(bool (*probe)());

// Descriptors the door serves on its own while it waits (the sysop's
// terminal taking output, a resize, viewers of the node). Serving them never
// ends a wait by itself: only a key it queued does, when keys are watched.
struct WaitService {
    void (*refresh)();                                 // before every wait
    size_t (*watch)(pollfd* fds, size_t room);         // returns how many it added
    unsigned (*serve)(const pollfd* fds, size_t count);  // kWaitKeyboard: a key was queued; kWaitService
    bool (*keyWaiting)();  // keys already queued above the descriptors; may be null
};
// Registers a service once (again: no effect).
void AddWaitService(const WaitService& service);

}  // namespace pc
