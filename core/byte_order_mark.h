// Editors on other systems save text with a UTF-8 byte-order mark; the door's
// text files are byte-oriented, so the mark is no part of their first line.
#pragma once

#include <string_view>

namespace text {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline std::string_view WithoutByteOrderMark(std::string_view s) {
    return s.substr(0, kByteOrderMark.size()) == kByteOrderMark ? s.substr(kByteOrderMark.size()) : s;
}

}  // namespace text
