// The sysop's keys on the local keyboard, served from inside GetInput.
#pragma once

#include <cstdint>
#include <string_view>

// Code of a key string: first byte plus 256 times the second (missing bytes 0).
// An extended local key (NUL + scan code) gives scan code x 256.
int16_t KeyCode(std::string_view key);

// Acts on one local key by its code. Returns true when the waiting input must
// end at once (Esc while a chat runs); may also end the door (F8).
bool SysopKey(int16_t code);

namespace key {
constexpr int16_t kEsc = 27;
constexpr int16_t kUp = 0x4800;
constexpr int16_t kDown = 0x5000;
constexpr int16_t kLeft = 0x4B00;
constexpr int16_t kRight = 0x4D00;
constexpr int16_t kHome = 0x4700;
constexpr int16_t kF3 = 0x3D00;
constexpr int16_t kF4 = 0x3E00;
constexpr int16_t kF5 = 0x3F00;
constexpr int16_t kF7 = 0x4100;
constexpr int16_t kF8 = 0x4200;
constexpr int16_t kF9 = 0x4300;
constexpr int16_t kF10 = 0x4400;
constexpr int16_t kAltX = 0x2D00;
constexpr int16_t kAltN = 0x3100;
}  // namespace key
