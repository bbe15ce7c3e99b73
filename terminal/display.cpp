// Temporary bodies until the output engine lands (replaced by its author).
#include "framework/door_error.h"
#include "terminal/display.h"
#include "terminal/screen_control.h"
#include "terminal/status_line.h"

void ShowText(std::string&, int, int, int, int, int, int, int, int, int, int) { throw DoorFault{err::kIllegalFunctionCall}; }
void ShowText(std::string_view, int, int, int, int, int, int, int, int, int, int) { throw DoorFault{err::kIllegalFunctionCall}; }
void AnsiColour(int, int, std::string&, std::string&) { throw DoorFault{err::kIllegalFunctionCall}; }
std::string AnsiColour(int, int) { throw DoorFault{err::kIllegalFunctionCall}; }
void ClearScreen(int16_t&) { throw DoorFault{err::kIllegalFunctionCall}; }
void ClearScreen(int) { throw DoorFault{err::kIllegalFunctionCall}; }
void NewLines(int) { throw DoorFault{err::kIllegalFunctionCall}; }
void ClearToEol(int, int, int) { throw DoorFault{err::kIllegalFunctionCall}; }
void SaveScreen(ScreenBuffer&) { throw DoorFault{err::kIllegalFunctionCall}; }
void RedrawScreen(const ScreenBuffer&) { throw DoorFault{err::kIllegalFunctionCall}; }
void StatusLine() { throw DoorFault{err::kIllegalFunctionCall}; }
void SysopHelp() { throw DoorFault{err::kIllegalFunctionCall}; }
