// The screen saved cell by cell and drawn again on both sides.
#pragma once

#include "terminal/screen_cells.h"

void SaveScreen(ScreenBuffer& buffer);
void RedrawScreen(const ScreenBuffer& buffer);
