// The one wait loop: every wait of the door blocks here, in one poll() over
// every source that registered (the caller's line, the sysop's terminal, the
// viewers of the node, the signal pipe) with the earliest of the caller's
// deadline and each source's own (a stall limit, the rest of a key
// sequence). Nothing in the door spins. The loop knows its sources only as
// WaitSource.
#pragma once

#include <poll.h>

#include <cstddef>

#include "os/clock.h"

namespace pc {

enum WaitResult : unsigned {
    kWaitTimeout = 0,
    kWaitLine = 1,        // the caller's line has input (or hung up)
    kWaitKeyboard = 2,    // the sysop's keyboard has a key (a viewer's too)
    kWaitSignal = 4,      // SIGHUP/SIGTERM or another handled signal
    kWaitLineOutput = 8,  // the caller's line takes output again
    kWaitHangup = 16,     // the caller's line is gone (reported whatever is watched)
    kWaitService = 32,    // a source's own event (a child process that ended), when watched
};

// Something the wait serves. Serving a source never ends a wait by itself:
// only what it reports among the watched results does.
class WaitSource {
public:
    virtual ~WaitSource();
    // Before every wait (the sysop's terminal is drawn, the viewers sent the screen).
    virtual void Prepare() {}
    // Results already there above the descriptors (bytes or keys taken in before).
    virtual unsigned Ready(unsigned watch) = 0;
    // The descriptors for this wait; returns how many it put in `fds`.
    virtual size_t Watch(pollfd* fds, size_t room, unsigned watch) = 0;
    // After every poll, with what it said about this source's descriptors
    // (nothing at all when only a deadline passed); returns results.
    virtual unsigned Serve(const pollfd* fds, size_t count, unsigned watch) = 0;
    // When the source must be served though none of its descriptors is
    // ready; MonoTime::max() for never.
    virtual MonoTime Deadline() { return MonoTime::max(); }
};

// A source is served from here on until it is removed (registering it again
// has no effect). The source must outlive its registration. A source that
// finds the table full (kMaxSources) is a DoorFault (error 9).
void AddWaitSource(WaitSource& source);
void RemoveWaitSource(WaitSource& source);

// Blocks until one of the results in `watch` (kWaitLine, kWaitKeyboard,
// kWaitLineOutput, kWaitService), a signal or a hang-up of the line is there, or `deadline`
// passes; returns the results (0 on timeout). A pause that must not end on
// line input leaves the line out, so unread caller bytes cannot keep waking
// it. With a fake clock, a wait that would block advances the clock instead.
// A poll that fails (but for a signal) is a DoorFault with the system's words.
unsigned WaitWatching(MonoTime deadline, unsigned watch);
// Waits for the caller's line or the sysop's keyboard.
unsigned WaitForInput(MonoTime deadline);

// Signal plumbing: SIGHUP, SIGTERM, SIGINT and SIGQUIT are recorded (a
// carrier loss for the door), SIGPIPE is ignored. Installed once at start-up.
void InstallSignalHandlers();
bool HangupSignalled();  // one of them seen
void ClearHangupForTest();

}  // namespace pc
