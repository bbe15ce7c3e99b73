// Clearing and line breaks: both sides together, tracked cursor kept true.
#pragma once

#include <cstdint>

void ClearScreen(int16_t& back);
void ClearScreen(int back);  // for a literal colour
void NewLines(int count);
