// The terminal-output module's error handler and its location numbers.
#pragma once

#include <cstdint>

namespace display_loc {
constexpr int16_t kShowText = 5100;
constexpr int16_t kShowTextLocal = 5101;
constexpr int16_t kShowTextLine = 5102;
constexpr int16_t kShowTextNewLine = 5103;
constexpr int16_t kClearScreen = 5200;
constexpr int16_t kNewLines = 5210;
constexpr int16_t kClearToEol = 5220;
constexpr int16_t kSaveScreen = 5230;
constexpr int16_t kRedrawScreen = 5240;
constexpr int16_t kStatusTime = 5300;
constexpr int16_t kStatusDraw = 5301;
constexpr int16_t kSysopHelp = 5310;
}  // namespace display_loc

// Passes a run-time failure of the output procedures on to ErrorReport.
[[noreturn]] void DisplayErrorHandler(int16_t code, int16_t location);
