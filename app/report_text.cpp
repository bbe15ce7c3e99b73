/*
 * Builds the shown text byte by byte, each judged on its own value, so the result can be longer
 * than the input.
 */
#include "app/report_text.h"

#include "screen/pc_charset.h"

std::string Shown(const std::string& s) {
    std::string out;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // 0x01 gives ^A (1 + 64 = 65); 0x7f gives ^?.
        if (b < 0x20 || b == 0x7f) {
            out += '^';
            out += static_cast<char>(b == 0x7f ? '?' : b + '@');
        } else if (b >= 0x80) {
            pc::AppendPcGlyphUtf8(out, b);
        } else {
            out += c;
        }
    }
    return out;
}

std::string Q(const std::string& s) { return "\"" + Shown(s) + "\""; }
