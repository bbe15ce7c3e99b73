// Text rules every module shares: only the blank (code 32) is trimmed, only
// the ASCII letters change case, whatever locale the process runs in, and a
// number turned into text has a blank where a negative one has its "-".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

inline std::string Trim(std::string_view s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

inline std::string TrimLeft(std::string_view s) {
    size_t first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

inline std::string TrimRight(std::string_view s) {
    size_t last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

inline std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// " 20", "-3".
inline std::string SignBlank(int64_t value) {
    return (value >= 0 ? " " : "") + std::to_string(value);
}

// The printed form of log lines: the sign position, the digits, one blank.
inline std::string PrintedNumber(int64_t value) { return SignBlank(value) + " "; }

// A name read from a record that may not be the caller's (another user's,
// or no user record at all), as a log line or a report shows it: "not text"
// when it holds a control byte, else in double quotes with every byte
// outside printable ASCII shown as "?", cut to kShownNameMax bytes ("..."
// after a cut). No more of a file that is not the caller's reaches a log.
constexpr size_t kShownNameMax = 64;
inline std::string ShownName(std::string_view name) {
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) return "not text";
    }
    std::string out = "\"";
    for (size_t i = 0; i < name.size() && i < kShownNameMax; ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        out += b >= 0x20 && b < 0x7f ? name[i] : '?';
    }
    return out + (name.size() > kShownNameMax ? "\"..." : "\"");
}

}  // namespace text
