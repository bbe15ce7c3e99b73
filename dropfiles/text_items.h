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

// Whether a format writes its port's name with a colon ("COM2:"), without
// one ("COM2"), or either way.
enum class PortColon { kNever, kAlways, kEither };

// The port, 1 to 4, that a drop file's port name stands for; 0 for any other
// text (COM0 too: the formats that know it take it as a local call).
inline int16_t ComPortOfName(std::string_view name, PortColon colon) {
    const bool hasColon = name.size() == 5 && name[4] == ':';
    if (name.size() != (hasColon ? 5u : 4u) || name.substr(0, 3) != "COM") return 0;
    if (hasColon ? colon == PortColon::kNever : colon == PortColon::kAlways) return 0;
    return name[3] >= '1' && name[3] <= '4' ? static_cast<int16_t>(name[3] - '0') : int16_t{0};
}

// A computed count fitted to a 16-bit field the way an item is: out of
// range gives the most negative value.
inline int16_t Fit16(int64_t value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(value);
}

}  // namespace dropitems
