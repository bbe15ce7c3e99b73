// Turns the emulated screen into bytes for the sysop's terminal. The renderer
// is a pure function of what was drawn last and what the screen holds now:
// only changed cells are sent. The terminal's own sequences come in through
// RenderCaps, so the same code serves any terminal the terminfo database knows
// and the tests can use a plain ANSI description.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "screen/video_screen.h"

namespace pc {

struct RenderCaps {
    // Cursor to a 1-based row and column.
    std::function<std::string(int row, int col)> moveTo;
    // Everything needed to draw in a PC attribute, from any previous state.
    std::function<std::string(uint8_t attr)> setAttr;
    std::string clear;       // clear the whole terminal, cursor home
    std::string hideCursor;  // empty when the terminal cannot
    std::string showCursor;
    bool utf8 = true;        // false: ASCII stand-ins for the PC glyphs
    // False when writing the bottom right cell would scroll the terminal.
    bool cornerSafe = true;
    // Rows of the screen drawn, from the top (a 24-row terminal shows 24).
    int rows = kScreenRows;
};

// The plain ANSI description: CUP, SGR, ED, DECTCEM. Bright foregrounds as
// 90-97 when brightAixterm, else as bold.
RenderCaps AnsiRenderCaps(bool brightAixterm, bool blink);
// The SGR for an attribute in the PC's colours (reset first).
std::string AnsiSgr(uint8_t attr, bool brightAixterm, bool blink);

// What the terminal shows, as far as we drew it.
struct DrawnScreen {
    bool valid = false;  // false: unknown, the next render draws everything
    CellArray cells{};
    int cursorRow = 1;
    int cursorCol = 1;
    bool cursorVisible = true;
};

// The bytes that turn the terminal from `drawn` into `screen`.
std::string RenderScreen(const DrawnScreen& drawn, const TextScreen& screen, const RenderCaps& caps);
// What the terminal shows after those bytes.
DrawnScreen DrawnAfter(const DrawnScreen& drawn, const TextScreen& screen, const RenderCaps& caps);

}  // namespace pc
