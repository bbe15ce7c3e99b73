// Small text helpers the drop-file readers and writers share.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace dropitems {

// Line n (1-based) of what ReadDropLines returned.
inline const std::string& Line(const std::vector<std::string>& lines, int n) {
    return lines[static_cast<size_t>(n - 1)];
}

// Blanks (code 32 only) removed at both ends.
inline std::string Trim(std::string_view s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

inline std::string TrimLeft(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

inline std::string TrimRight(const std::string& s) {
    size_t last = s.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

// CALLINFO.BBS's one-digit speed codes: a code is its index here.
inline constexpr const char* kCallInfoSpeeds[] = {"2400", "300", "1200", "9600", "19200", "LOCAL"};

// ASCII letters only: the words compared are plain ASCII.
inline std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A computed count fitted to a 16-bit field the way an item is: out of
// range gives the most negative value.
inline int16_t Fit16(int64_t value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(value);
}

}  // namespace dropitems
