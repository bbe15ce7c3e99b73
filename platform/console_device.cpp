#include "platform/console_device.h"

#include <algorithm>
#include <cstdint>

#include "platform/ansi_parser.h"
#include "platform/video_screen.h"

namespace pc {

namespace {

// ANSI colour order (red first) against the PC's (blue first); the map is its own inverse.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Graphics {
    uint8_t fore = 7;  // PC colour 0-7
    uint8_t back = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;

    uint8_t Attr() const {
        const uint8_t f = reverse ? back : fore;
        const uint8_t b = reverse ? fore : back;
        return static_cast<uint8_t>((blink ? 0x80 : 0) | (b << 4) | (bold ? 0x08 : 0) | f);
    }
};

struct ConsoleState {
    AnsiParser parser;
    Graphics graphics;
    uint8_t lastAttr = 0x07;  // what the last SGR set; a different screen colour came from elsewhere
    int savedRow = 1;
    int savedCol = 1;
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

// The colour may have been set by the BIOS-level calls since the last SGR;
// SGR then starts from it.
Graphics& CurrentGraphics() {
    ConsoleState& st = State();
    const uint8_t attr = Screen().colour;
    if (attr != st.lastAttr) {
        st.graphics = Graphics{static_cast<uint8_t>(attr & 7), static_cast<uint8_t>((attr >> 4) & 7),
                               (attr & 0x08) != 0, (attr & 0x80) != 0, false};
    }
    return st.graphics;
}

void SelectGraphicRendition(const CsiSequence& csi) {
    Graphics& g = CurrentGraphics();
    const int n = std::max(csi.count, 1);
    for (int i = 0; i < n; ++i) {
        const int p = csi.Param(i, 0);
        if (p == 0) {
            g = Graphics{};
        } else if (p == 1) {
            g.bold = true;
        } else if (p == 5) {
            g.blink = true;
        } else if (p == 7) {
            g.reverse = true;
        } else if (p >= 30 && p <= 37) {
            g.fore = kAnsiToPc[p - 30];
        } else if (p >= 40 && p <= 47) {
            g.back = kAnsiToPc[p - 40];
        } else if (p == 38 || p == 48) {
            break;  // extended colour: its sub-parameters are not attributes
        }
    }
    State().lastAttr = g.Attr();
    SetColour(State().lastAttr);
}

void EraseToEndOfLine() {
    const TextScreen& s = Screen();
    Fill(s.cursorRow, s.cursorCol, s.cursorRow, kScreenCols, ' ', s.colour);
}

// A clear leaves the status rows below the print area alone.
void ClearConsoleScreen() { ClearPrintArea(); }

void ApplyCsi(const CsiSequence& csi) {
    if (csi.foreign) return;
    TextScreen& s = Screen();
    const int row = s.cursorRow;
    const int col = s.cursorCol;
    switch (csi.final) {
    case 'H':
    case 'f':
        SetCursor(csi.Param(0, 1), csi.Param(1, 1));
        break;
    case 'A':
        SetCursor(row - std::max(csi.Param(0, 1), 1), col);
        break;
    case 'B':
        SetCursor(row + std::max(csi.Param(0, 1), 1), col);
        break;
    case 'C':
        SetCursor(row, col + std::max(csi.Param(0, 1), 1));
        break;
    case 'D':
        SetCursor(row, col - std::max(csi.Param(0, 1), 1));
        break;
    case 's':
        State().savedRow = row;
        State().savedCol = col;
        break;
    case 'u':
        SetCursor(State().savedRow, State().savedCol);
        break;
    case 'J':
        if (csi.Param(0, 0) == 2) ClearConsoleScreen();
        break;
    case 'K':
        if (csi.Param(0, 0) == 0) EraseToEndOfLine();
        break;
    case 'm':
        SelectGraphicRendition(csi);
        break;
    default:
        break;  // not a console sequence: swallowed
    }
}

void ApplyByte(uint8_t b) {
    switch (b) {
    case '\t': {
        // The DOS console expands tabs to the next multiple of eight.
        const int col = Screen().cursorCol;
        const int next = std::min(((col - 1) / 8 + 1) * 8 + 1, kScreenCols + 1);
        for (int c = col; c < next; ++c) Teletype(' ');
        break;
    }
    case '\f':
        ClearConsoleScreen();
        break;
    default:
        Teletype(b);  // CR, LF, BS and BEL act there; other bytes show as their glyphs
        break;
    }
}

}  // namespace

void ConsoleWrite(std::string_view bytes) {
    ConsoleState& st = State();
    ConsoleEvent ev;
    for (const char c : bytes) {
        if (!st.parser.Feed(static_cast<uint8_t>(c), ev)) continue;
        if (ev.kind == ConsoleEvent::kCsi) {
            ApplyCsi(ev.csi);
        } else {
            ApplyByte(ev.byte);
        }
    }
}

void ConsoleWriteText(std::string_view bytes) {
    // Output of a sequence begun before would swallow the text.
    State().parser.Reset();
    for (const char c : bytes) TeletypeGlyph(static_cast<uint8_t>(c));
}

void ResetConsoleParser() {
    ConsoleState& st = State();
    st.parser.Reset();
    st.graphics = Graphics{};
    st.lastAttr = 0x07;
    st.savedRow = 1;
    st.savedCol = 1;
}

}  // namespace pc
