// The PC numbers its eight colours blue first (1 blue, 4 red), ANSI red
// first (1 red, 4 blue). One map turns either order into the other: it is
// its own inverse.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint8_t kColourOrderSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI number (0-7) of a PC colour; only its low three bits count.
constexpr uint8_t AnsiColourOf(int pcColour) { return kColourOrderSwap[pcColour & 7]; }
// The PC number (0-7) of an ANSI colour.
constexpr uint8_t PcColourOf(int ansiColour) { return kColourOrderSwap[ansiColour & 7]; }

}  // namespace pc
