// A pause that any key ends: the door's last screen stays readable for a
// while before the board takes the caller back, but a caller who has read it
// need not wait.
#pragma once

#include <cstdint>

// Waits up to `seconds` (nothing for 0 or less) until a key arrives from the
// caller or the sysop; the sysop's extended keys act as sysop keys and do
// not end it. A lost carrier ends the door as everywhere; with `supervise`
// the time and inactivity checks and the status refresh run on every pass
// as they do at a prompt.
void AnyKeyPause(int16_t seconds, bool supervise);
