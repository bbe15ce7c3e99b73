/*
 * Compares the emulated screen with a record of what the terminal last showed and builds one
 * string of bytes that brings the terminal up to date. RenderScreen makes that string and
 * DrawnAfter makes the record for the next comparison, so both must be given the same drawn state,
 * screen and caps. Neither writes to a terminal nor keeps state. Cell indexes run row by row from
 * 0, while cursor positions are 1-based.
 */
#include "screen/screen_renderer.h"

#include <algorithm>

#include "screen/colour_order.h"
#include "screen/pc_charset.h"

namespace pc {

namespace {

int ShownRowsOf(const RenderCaps& caps) { return std::clamp(caps.rows, 1, kScreenRows); }
// A cursor below the shown rows is held on the last one: row 25 on a 24-row terminal becomes 24.
int CursorRow(const TextScreen& s, const RenderCaps& caps) { return std::clamp(s.cursorRow, 1, ShownRowsOf(caps)); }
int CursorCol(const TextScreen& s) { return std::clamp(s.cursorCol, 1, kScreenCols); }

bool SkippedCorner(int index, const RenderCaps& caps) {
    return !caps.cornerSafe && index == ShownRowsOf(caps) * kScreenCols - 1;
}

}  // namespace

// The leading 0 clears earlier attributes, so the result holds whatever was set before. Attribute
// 0x1E (bright 6 on 1) gives ESC[0;1;33;44m, or ESC[0;93;44m with brightAixterm. Without blink,
// bit 7 is dropped.
std::string AnsiSgr(uint8_t attr, bool brightAixterm, bool blink) {
    const int fore = attr & 7;
    const bool bright = (attr & 0x08) != 0;
    const int back = (attr >> 4) & 7;
    std::string s = "\x1b[0";
    if (bright && !brightAixterm) s += ";1";
    if (blink && (attr & 0x80) != 0) s += ";5";
    s += ';';
    s += std::to_string((bright && brightAixterm ? 90 : 30) + AnsiColourOf(fore));
    s += ';';
    s += std::to_string(40 + AnsiColourOf(back));
    s += 'm';
    return s;
}

RenderCaps AnsiRenderCaps(bool brightAixterm, bool blink) {
    RenderCaps caps;
    caps.moveTo = [](int row, int col) {
        return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
    };
    caps.setAttr = [brightAixterm, blink](uint8_t attr) { return AnsiSgr(attr, brightAixterm, blink); };
    caps.clear = "\x1b[H\x1b[2J";
    caps.hideCursor = "\x1b[?25l";
    caps.showCursor = "\x1b[?25h";
    return caps;
}

std::string RenderScreen(const DrawnScreen& drawn, const TextScreen& screen, const RenderCaps& caps) {
    std::string out;
    // Where the terminal's cursor stands (0: not known) and its attribute (-1: not known).
    int row = 0;
    int col = 0;
    int attr = -1;
    bool cursorShown = drawn.cursorVisible;
    if (drawn.valid) {
        row = drawn.cursorRow;
        col = drawn.cursorCol;
    } else {
        out += caps.clear;
        row = 1;
        col = 1;
    }

    bool hidden = false;
    const int cells = ShownRowsOf(caps) * kScreenCols;
    for (int i = 0; i < cells; ++i) {
        const Cell& cell = screen.cells[i];
        if (drawn.valid && drawn.cells[i] == cell) continue;
        if (SkippedCorner(i, caps)) continue;
        // Hidden at most once, and only if a cell is really sent; an update that just moves the
        // cursor leaves it visible.
        if (!hidden && (cursorShown || !drawn.valid) && !caps.hideCursor.empty()) {
            out += caps.hideCursor;  // no cursor flitting over the screen while it is drawn
            hidden = true;
            cursorShown = false;
        }
        const int r = i / kScreenCols + 1;
        const int c = i % kScreenCols + 1;
        // Adjacent changed cells need no move. A col of 0 matches no column, so the cell after a
        // row's end is always addressed explicitly.
        if (r != row || c != col) out += caps.moveTo(r, c);
        if (attr != cell.attr) {
            out += caps.setAttr(cell.attr);
            attr = cell.attr;
        }
        if (caps.utf8) {
            AppendPcGlyphUtf8(out, cell.ch);
        } else {
            out += PcGlyphAscii(cell.ch);
        }
        row = r;
        // After the last column the terminal's cursor is in a state of its own.
        col = c < kScreenCols ? c + 1 : 0;
    }

    const int wantRow = CursorRow(screen, caps);
    const int wantCol = CursorCol(screen);
    if (wantRow != row || wantCol != col) out += caps.moveTo(wantRow, wantCol);
    // After a full redraw that could not hide the cursor, its visibility is unknown, so the wanted
    // state is sent outright.
    const bool knownVisibility = drawn.valid || hidden;
    if (screen.cursorVisible && (!knownVisibility || !cursorShown)) {
        out += caps.showCursor;
    } else if (!screen.cursorVisible && (!knownVisibility || cursorShown)) {
        out += caps.hideCursor;
    }
    return out;
}

DrawnScreen DrawnAfter(const DrawnScreen& drawn, const TextScreen& screen, const RenderCaps& caps) {
    DrawnScreen after;
    after.valid = true;
    // This includes rows below the shown ones, which were not sent. If caps.rows grows, the caller
    // must pass an invalid drawn state, as SysopConsoleRefresh does after a resize.
    after.cells = screen.cells;
    if (!caps.cornerSafe) {
        // The corner cell is never drawn: the terminal keeps what it had.
        const int corner = ShownRowsOf(caps) * kScreenCols - 1;
        after.cells[corner] = drawn.valid ? drawn.cells[corner] : Cell{};
    }
    after.cursorRow = CursorRow(screen, caps);
    after.cursorCol = CursorCol(screen);
    after.cursorVisible = screen.cursorVisible;
    return after;
}

}  // namespace pc
