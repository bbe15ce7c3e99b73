// Timed pauses on the PC timer's ticks, waiting in the one wait.
#pragma once

#include <cstdint>

// Waits n x 18 ticks of the PC timer (18.2065 ticks a second); 0 returns at once.
void Delay(int16_t seconds);
// As Delay, but a key on the local keyboard ends the wait early (the key stays
// unread). Returns true when a key ended it.
bool DelayOrLocalKey(int16_t seconds);
