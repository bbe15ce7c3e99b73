// Little-endian integers in the boards' and drop files' binary records,
// read from and written to bytes without regard to the host's order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace le {

inline uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t U32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline uint16_t U16(const char* p) { return U16(reinterpret_cast<const unsigned char*>(p)); }
inline uint32_t U32(const char* p) { return U32(reinterpret_cast<const unsigned char*>(p)); }

inline void PutU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void PutU32(unsigned char* p, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

}  // namespace le
