/*
 * Replays terminal output into a grid of cells, each a PC character code and a colour attribute,
 * so tests can look at the resulting screen. Feed splits the bytes into controls, escape sequences
 * and UTF-8 characters; Csi moves the cursor, erases or changes attr_, and Put stores a character
 * with the attr_ in force. Sequences without a rule here are noted in unknown_. Rows and columns
 * count from 1.
 */
#include "support/vt_screen.h"

#include <map>

#include "screen/pc_charset.h"

namespace {

const std::map<char32_t, uint8_t>& GlyphToPc() {
    static const std::map<char32_t, uint8_t> table = [] {
        std::map<char32_t, uint8_t> t;
        // Counting down lets the lowest code win when several share a glyph; the space is then set
        // by hand so that it is 0x20.
        for (int ch = 255; ch >= 0; --ch) t[pc::PcToUnicode(static_cast<uint8_t>(ch))] = static_cast<uint8_t>(ch);
        t[U' '] = ' ';
        return t;
    }();
    return table;
}

}  // namespace

std::vector<int> CsiNumbers(const std::string& params) {
    std::vector<int> p;
    size_t start = 0;
    while (start <= params.size()) {
        const size_t semi = params.find(';', start);
        const std::string part = params.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        // An empty part counts as 0, so "" gives {0} and "1;" gives {1, 0}. The result has at
        // least one number, which lets Csi read p[0] unchecked.
        p.push_back(part.empty() ? 0 : std::stoi(part));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return p;
}

VtScreen::VtScreen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

void VtScreen::Put(uint8_t ch) {
    if (cursorCol > cols_) return;  // text past the last column is lost
    cells_[Index(cursorRow, cursorCol)] = VtCell{ch, attr_};
    ++cursorCol;
}

void VtScreen::Feed(const std::string& bytes) {
    std::string s = pending_ + bytes;
    pending_.clear();
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        if (b == 0x1b) {
            // A sequence cut off by the end of the input is kept from its ESC and parsed again
            // from there when the next call adds bytes.
            if (i + 1 >= s.size()) { pending_ = s.substr(i); return; }
            if (s[i + 1] == '(') {  // charset designation: nothing to draw
                if (i + 2 >= s.size()) { pending_ = s.substr(i); return; }
                i += 3;
                continue;
            }
            if (s[i + 1] != '[') {
                unknown_.push_back(s.substr(i, 2));
                i += 2;
                continue;
            }
            size_t j = i + 2;
            while (j < s.size() && (static_cast<uint8_t>(s[j]) < 0x40 || static_cast<uint8_t>(s[j]) > 0x7e)) ++j;
            if (j >= s.size()) { pending_ = s.substr(i); return; }
            Csi(s.substr(i + 2, j - i - 2), s[j]);
            i = j + 1;
            continue;
        }
        if (b == '\r') { cursorCol = 1; ++i; continue; }
        // Line feed keeps the column, and on the bottom row it does nothing: the screen does not
        // scroll.
        if (b == '\n') { if (cursorRow < rows_) ++cursorRow; ++i; continue; }
        if (b < 0x20 || b == 0x7f) { unknown_.push_back("control " + std::to_string(b)); ++i; continue; }
        char32_t u = 0;
        size_t more = 0;
        if (b < 0x80) { u = b; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; more = 1; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; more = 2; }
        else { unknown_.push_back("byte " + std::to_string(b)); ++i; continue; }
        if (i + more >= s.size()) { pending_ = s.substr(i); return; }
        // Each further byte adds six bits: E2 94 80 goes 0x2, 0x94, 0x2500.
        for (size_t k = 1; k <= more; ++k) u = (u << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        i += 1 + more;
        const auto found = GlyphToPc().find(u);
        Put(found != GlyphToPc().end() ? found->second : static_cast<uint8_t>('?'));
    }
}

void VtScreen::Csi(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') {
        if (params == "?25") cursorVisible = final == 'h';
        else if (params != "?12") unknown_.push_back("CSI " + params + final);
        return;
    }
    const std::vector<int> p = CsiNumbers(params);
    // ANSI has red in bit 0 and blue in bit 2, the PC attribute the reverse, so 31 (red) becomes
    // 4.
    static const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    switch (final) {
        case 'H':
        case 'f':
            cursorRow = p.size() > 0 && p[0] > 0 ? p[0] : 1;
            cursorCol = p.size() > 1 && p[1] > 0 ? p[1] : 1;
            // A position past the edge is pulled back to it, so that Index stays within cells_.
            if (cursorRow > rows_) cursorRow = rows_;
            if (cursorCol > cols_) cursorCol = cols_;
            break;
        case 'J':
            if (p[0] == 2) cells_.assign(cells_.size(), VtCell{});
            else unknown_.push_back("CSI " + params + final);
            break;
        case 'K':
            if (p[0] == 0)
                for (int c = cursorCol; c <= cols_; ++c) cells_[Index(cursorRow, c)] = VtCell{' ', attr_};
            else unknown_.push_back("CSI " + params + final);
            break;
        case 'm':
            // Numbers apply left to right: 0;1;33;44 takes attr_ through 0x07, 0x0F, 0x0E and
            // 0x1E. A new foreground keeps the bold bit, a new background the blink bit.
            for (const int v : p) {
                if (v == 0) attr_ = 0x07;
                else if (v == 1) attr_ |= 0x08;
                else if (v == 5) attr_ |= 0x80;
                else if (v >= 30 && v <= 37) attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiToPc[v - 30]);
                else if (v >= 40 && v <= 47) attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kAnsiToPc[v - 40] << 4));
                else unknown_.push_back("SGR " + std::to_string(v));
            }
            break;
        default:
            unknown_.push_back("CSI " + params + final);
    }
}

std::string VtScreen::Row(int row) const {
    std::string s;
    for (int c = 1; c <= cols_; ++c) s += static_cast<char>(cells_[Index(row, c)].ch);
    return s;
}

int VtScreen::Find(const std::string& text) const {
    // The topmost match wins, and 0 means none; text that runs over two rows is not found.
    for (int r = 1; r <= rows_; ++r)
        if (Row(r).find(text) != std::string::npos) return r;
    return 0;
}

std::string VtScreen::Dump() const {
    std::string s;
    for (int r = 1; r <= rows_; ++r) s += Row(r) + "|\n";
    return s;
}
