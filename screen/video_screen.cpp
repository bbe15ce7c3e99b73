#include "screen/video_screen.h"

#include <algorithm>

#include "core/door_context.h"
#include "screen/local_terminal.h"

namespace pc {

namespace {

int ClampRow(int row) { return std::clamp(row, 1, kScreenRows); }
int ClampCol(int col) { return std::clamp(col, 1, kScreenCols); }

// Moves rows top+1..bottom up by one and blanks the bottom row in attr.
void ScrollUp(TextScreen& s, int top, int bottom, uint8_t attr) {
    if (top >= bottom) {
        Fill(top, 1, top, kScreenCols, ' ', attr);
        return;
    }
    auto first = s.cells.begin() + (top - 1) * kScreenCols;
    auto last = s.cells.begin() + bottom * kScreenCols;
    std::copy(first + kScreenCols, last, first);
    Fill(bottom, 1, bottom, kScreenCols, ' ', attr);
}

// Line feed: scrolls the print area when the cursor is on its bottom row;
// below the print area the cursor only moves down, and never off the screen.
void LineFeed(TextScreen& s) {
    if (s.cursorRow == s.printBottom) {
        ScrollUp(s, s.printTop, s.printBottom, s.colour);
    } else if (s.cursorRow < kScreenRows) {
        ++s.cursorRow;
    }
}

}  // namespace

TextScreen& Screen() { return Terminal().screen; }

const TextScreen& ShownScreen() {
    static const TextScreen blank = [] {
        TextScreen s;
        s.cursorVisible = false;
        return s;
    }();
    // The sysop's terminal shows the local screen while the local display is on.
    return door.localDisplay != 0 ? Screen() : blank;
}

void ResetScreen() { Screen() = TextScreen{}; }

void SetCursor(int row, int col) {
    TextScreen& s = Screen();
    s.cursorRow = ClampRow(row);
    s.cursorCol = ClampCol(col);
    s.wrapPending = false;
}

void SetCursorVisible(bool visible) { Screen().cursorVisible = visible; }

void SetColour(uint8_t attr) { Screen().colour = attr; }

void SetPrintArea(int top, int bottom) {
    top = ClampRow(top);
    bottom = ClampRow(bottom);
    if (top > bottom) return;
    Screen().printTop = top;
    Screen().printBottom = bottom;
}

void WriteCharAttr(uint8_t ch, uint8_t attr) {
    TextScreen& s = Screen();
    s.At(ClampRow(s.cursorRow), ClampCol(s.cursorCol)) = Cell{ch, attr};
}

void Teletype(uint8_t ch) {
    TextScreen& s = Screen();
    s.cursorRow = ClampRow(s.cursorRow);
    s.cursorCol = ClampCol(s.cursorCol);
    switch (ch) {
    case '\r':
        s.cursorCol = 1;
        s.wrapPending = false;
        return;
    case '\n':
        LineFeed(s);
        s.wrapPending = false;
        return;
    case '\b':
        if (s.cursorCol > 1) --s.cursorCol;
        s.wrapPending = false;
        return;
    case '\a':
        return;
    default:
        TeletypeGlyph(ch);
        return;
    }
}

void TeletypeGlyph(uint8_t ch) {
    TextScreen& s = Screen();
    s.cursorRow = ClampRow(s.cursorRow);
    s.cursorCol = ClampCol(s.cursorCol);
    // A pending wrap only holds while the cursor still stands in the last column.
    if (s.wrapPending && s.cursorCol == kScreenCols) {
        s.cursorCol = 1;
        LineFeed(s);
    }
    s.wrapPending = false;
    s.At(s.cursorRow, s.cursorCol) = Cell{ch, s.colour};
    if (s.cursorCol < kScreenCols) {
        ++s.cursorCol;
    } else {
        s.wrapPending = true;
    }
}

void Fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
    top = ClampRow(top);
    bottom = ClampRow(bottom);
    left = ClampCol(left);
    right = ClampCol(right);
    TextScreen& s = Screen();
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) s.At(r, c) = Cell{ch, attr};
    }
}

void ClearPrintArea() {
    TextScreen& s = Screen();
    Fill(s.printTop, 1, s.printBottom, kScreenCols, ' ', s.colour);
    SetCursor(s.printTop, 1);
}

}  // namespace pc
