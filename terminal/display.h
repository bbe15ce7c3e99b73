// The output engine: one text to the caller's line and the local screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void ShowText(std::string& text, int fore, int back, int blink, int beep, int row, int col,
              int newline, int centre, int caseConv, int codes);
// For texts that need not come back changed.
void ShowText(std::string_view text, int fore, int back, int blink, int beep, int row, int col,
              int newline, int centre, int caseConv, int codes);

void AnsiColour(int fore, int back, std::string& forePart, std::string& backPart);
std::string AnsiColour(int fore, int back);  // both parts joined
