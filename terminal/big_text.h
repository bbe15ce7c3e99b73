// Block letters from the door's own 8 x 8 font on the local screen.
#pragma once

#include <cstdint>
#include <string>

void BigText(const std::string& text, const std::string& fill, int row, int col, uint8_t attr);
