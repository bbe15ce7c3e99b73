// Clear to the end of a line, on both sides, tracked cursor kept true.
#pragma once

void ClearToEol(int row, int col, int back);
