// Pieces of the waiting primitive shared by the line and the timed pauses
// only; the rest of the door waits through WaitForInput.
#pragma once

#include "platform/clock.h"

namespace pc {

// As WaitForInput, watching only the sources in `watch` (kWaitLine,
// kWaitKeyboard); the signal pipe is always watched. A pause that must not
// end on line input leaves the line out, so unread caller bytes cannot keep
// waking it.
unsigned WaitWatching(MonoTime deadline, unsigned watch);

// The line keeps a small receive buffer of its own; bytes there no longer
// make the descriptor readable, so a wait asks the line first.
void SetLinePendingProbe(bool (*probe)());

}  // namespace pc
