// A small terminal emulator for what the door and its viewers draw with
// xterm's terminfo, and for what a caller's xterm-like client makes of the
// door's output: cursor moves, clear (which leaves the cursor where it is),
// clear to the end of the line, SGR colours, cursor visibility,
// charset selection (ignored) and UTF-8 text mapped back to PC characters.
// Anything else it does not know is reported, so a stray sequence shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A CSI sequence's numbers ("1;5" -> 1, 5); an empty one counts as 0.
std::vector<int> CsiNumbers(const std::string& params);

class VtScreen {
public:
    VtScreen(int rows, int cols);
    void Feed(const std::string& bytes);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The PC characters of a row (1-based), `cols` long.
    std::string Row(int row) const;
    uint8_t Attr(int row, int col) const { return cells_[Index(row, col)].attr; }
    // The first row holding `text`, 0 when none.
    int Find(const std::string& text) const;
    std::string Dump() const;
    // Sequences it did not understand (for failure messages).
    const std::vector<std::string>& Unknown() const { return unknown_; }
    int cursorRow = 1;
    int cursorCol = 1;
    bool cursorVisible = true;

private:
    struct VtCell {
        uint8_t ch = ' ';
        uint8_t attr = 0x07;
    };
    size_t Index(int row, int col) const { return static_cast<size_t>((row - 1) * cols_ + (col - 1)); }
    void Put(uint8_t ch);
    void Csi(const std::string& params, char final);

    int rows_;
    int cols_;
    std::vector<VtCell> cells_;
    uint8_t attr_ = 0x07;
    std::string pending_;  // an incomplete sequence or UTF-8 character
    std::vector<std::string> unknown_;
};
