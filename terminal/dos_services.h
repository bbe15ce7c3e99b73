// What the door asked of DOS: a quiet file test and the version.
#pragma once

#include <cstdint>
#include <string>

// -1 when the file can be opened for reading, else 0 (never prompts, never throws).
int16_t FileExists(const std::string& name);
void DosVersion(int16_t& major, int16_t& minor);
// Test seam: the version DosVersion reports (default 6.22; major 0 means 1).
void SetDosVersionForTest(int16_t major, int16_t minor);
