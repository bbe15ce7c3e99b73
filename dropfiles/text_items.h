// Small text helpers the drop-file readers and writers share.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_rules.h"

namespace dropitems {

// Line n (1-based) of what ReadDropLines returned.
inline const std::string& Line(const std::vector<std::string>& lines, int n) {
    return lines[static_cast<size_t>(n - 1)];
}

// CALLINFO.BBS's one-digit speed codes: a code is its index here.
inline constexpr const char* kCallInfoSpeeds[] = {"2400", "300", "1200", "9600", "19200", "LOCAL"};

// A computed count fitted to a 16-bit field the way an item is: out of
// range gives the most negative value.
inline int16_t Fit16(int64_t value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(value);
}

}  // namespace dropitems
