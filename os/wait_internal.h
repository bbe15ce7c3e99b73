// Pieces of the waiting primitive shared by the line and the timed pauses
// only; the rest of the door waits through WaitForInput.
#pragma once

#include <poll.h>

#include <cstddef>

#include "os/clock.h"

namespace pc {

// As WaitForInput, watching only the sources in `watch` (kWaitLine,
// kWaitKeyboard); the signal pipe is always watched. A pause that must not
// end on line input leaves the line out, so unread caller bytes cannot keep
// waking it.
unsigned WaitWatching(MonoTime deadline, unsigned watch);

// The line keeps a small receive buffer of its own; bytes there no longer
// make the descriptor readable, so a wait asks the line first.
void SetLinePendingProbe(bool (*probe)());

// Descriptors the door serves on its own while it waits (the sysop's
// terminal taking output, a resize, viewers of the node). Serving them never
// ends a wait by itself: only a key it queued does, when keys are watched.
struct WaitService {
    void (*refresh)();                                 // before every wait
    size_t (*watch)(pollfd* fds, size_t room);         // returns how many it added
    unsigned (*serve)(const pollfd* fds, size_t count);  // kWaitKeyboard: a key was queued
    bool (*keyWaiting)();  // keys already queued above the descriptors; may be null
};
// Registers a service once (again: no effect).
void AddWaitService(const WaitService& service);

}  // namespace pc
