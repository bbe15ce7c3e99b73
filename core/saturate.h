// A wider number held in a 16-bit field: the nearest value it can hold.
#pragma once

#include <algorithm>
#include <cstdint>

inline int16_t SaturateToInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
