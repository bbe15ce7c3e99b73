// The local screen cell by cell: backspace, colour attributes, screen copy.
#pragma once

#include <array>
#include <cstdint>

// Moves the local cursor back one cell, blanks it, returns that cell.
void LocalBackspace(int& row, int& col);
void PackAttr(int fore, int back, uint8_t& attr);
void UnpackAttr(int& fore, int& back, uint8_t attr);

// 2000 cells: character, attribute, character, ...
using ScreenBuffer = std::array<uint8_t, 4000>;
void CopyScreen(ScreenBuffer& buffer, int page);
