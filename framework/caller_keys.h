// The caller's keys from the bytes on the line. A terminal sends a cursor
// or function key as an escape sequence (ESC [ ... final byte, ESC O
// letter); that is one key press and no character, so the bytes after the
// ESC are taken whole and answer nothing. Every other byte is a key of its
// own, a lone ESC included.
#pragma once

#include <cstdint>

// The next byte from the line that is a key of its own (1-255), or 0 when
// none is waiting or the byte taken belonged to an escape sequence.
int16_t ReadCallerKey();
