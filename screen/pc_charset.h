// The PC character set (code page 437) as the sysop's terminal shows it.
// Every one of the 256 bytes, the control range included, maps to a visible
// glyph: nothing drawn from the emulated screen can act as a control byte.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode look-alike of a PC character (0 and 255 show as blanks).
char32_t PcToUnicode(uint8_t ch);
// Appends the UTF-8 form of PcToUnicode(ch).
void AppendPcGlyphUtf8(std::string& out, uint8_t ch);
// For a terminal that does not take UTF-8: a printable ASCII stand-in.
char PcGlyphAscii(uint8_t ch);

}  // namespace pc
