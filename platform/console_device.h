// The console device "CONS:": bytes written to it are interpreted as a DOS
// ANSI console driver does and land on the emulated screen. The parser keeps
// its state between writes, so a sequence split over two writes still works;
// unknown sequences are swallowed whole.
#pragma once

#include <string_view>

namespace pc {

void ConsoleWrite(std::string_view bytes);
void ResetConsoleParser();

}  // namespace pc
