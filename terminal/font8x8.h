// The door's own 8 x 8 block-letter font: eight rows per character, top row
// first, the high bit the leftmost column.
#pragma once

#include <array>
#include <cstdint>

using FontGlyph = std::array<uint8_t, 8>;

// The glyph for a character: lower-case letters use the capitals; characters
// the font does not draw are blank.
const FontGlyph& GlyphFor(uint8_t ch);
