// Console and system helpers: timed pauses, block letters, local backspace,
// colour attributes, screen copy, quiet file test, DOS version.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/video_screen.h"

// Waits n x 18 ticks of the PC timer (18.2065 ticks a second); 0 returns at once.
void Delay(int16_t seconds);
// As Delay, but a key on the local keyboard ends the wait early (the key stays
// unread). Returns true when a key ended it.
bool DelayOrLocalKey(int16_t seconds);

// Block letters from the door's own 8 x 8 font on the local screen.
void BigText(const std::string& text, const std::string& fill, int row, int col, uint8_t attr);
// Moves the local cursor back one cell, blanks it, returns that cell.
void LocalBackspace(int& row, int& col);
void PackAttr(int fore, int back, uint8_t& attr);
void UnpackAttr(int& fore, int& back, uint8_t attr);

// 2000 cells: character, attribute, character, ...
using ScreenBuffer = std::array<uint8_t, 4000>;
void CopyScreen(ScreenBuffer& buffer, int page);

// -1 when the file can be opened for reading, else 0 (never prompts, never throws).
int16_t FileExists(const std::string& name);
void DosVersion(int16_t& major, int16_t& minor);
// Test seam: the version DosVersion reports (default 6.22; major 0 means 1).
void SetDosVersionForTest(int16_t major, int16_t minor);
