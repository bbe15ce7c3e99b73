// Clearing, line breaks, clear to end of line, save and redraw: both sides
// together, tracked cursor kept true.
#pragma once

#include <cstdint>

#include "terminal/console_helpers.h"

void ClearScreen(int16_t& back);
void ClearScreen(int back);  // for a literal colour
void NewLines(int count);
void ClearToEol(int row, int col, int back);
void SaveScreen(ScreenBuffer& buffer);
void RedrawScreen(const ScreenBuffer& buffer);
