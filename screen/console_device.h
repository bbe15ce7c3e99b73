// The console device "CONS:": bytes written to it are interpreted as a DOS
// ANSI console driver does and land on the emulated screen. The parser keeps
// its state between writes, so a sequence split over two writes still works;
// unknown sequences are swallowed whole.
#pragma once

#include <string_view>

namespace pc {

void ConsoleWrite(std::string_view bytes);
// Text that must show as written (a caller's name, say): each byte lands as
// its glyph in the console's current colour; nothing in it is interpreted.
void ConsoleWriteText(std::string_view bytes);
void ResetConsoleParser();

}  // namespace pc
