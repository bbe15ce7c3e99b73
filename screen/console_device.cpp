#include "screen/console_device.h"

#include <algorithm>
#include <cstdint>

#include "screen/ansi_parser.h"
#include "screen/colour_order.h"
#include "screen/local_terminal.h"
#include "screen/video_screen.h"

namespace pc {

namespace {

ConsoleDeviceState& State() { return Terminal().device; }

void SelectGraphicRendition(const CsiSequence& csi) {
    ConsoleGraphics& g = State().graphics;
    const int n = std::max(csi.count, 1);
    for (int i = 0; i < n; ++i) {
        const int p = csi.Param(i, 0);
        if (p == 0) {
            g = ConsoleGraphics{};
        } else if (p == 1) {
            g.bold = true;
        } else if (p == 5) {
            g.blink = true;
        } else if (p == 7) {
            g.reverse = true;
        } else if (p >= 30 && p <= 37) {
            g.fore = PcColourOf(p - 30);
        } else if (p >= 40 && p <= 47) {
            g.back = PcColourOf(p - 40);
        } else if (p == 38 || p == 48) {
            break;  // extended colour: its sub-parameters are not attributes
        }
    }
    State().sgrSeen = true;
    SetColour(g.Attr());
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

// Runs a console write in the console's own attribute. Afterwards the BIOS
// colour is what it was, unless the write set a colour: that one stays, as
// output that follows on the screen expects.
template <typename Write>
void InConsoleColour(Write write) {
    ConsoleDeviceState& st = State();
    const uint8_t bios = Screen().colour;
    st.sgrSeen = false;
    SetColour(st.graphics.Attr());
    write();
    if (!st.sgrSeen) SetColour(bios);
}

void ConsoleWriteBytes(std::string_view bytes) {
    ConsoleDeviceState& st = State();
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

}  // namespace

void ConsoleWrite(std::string_view bytes) {
    InConsoleColour([bytes] { ConsoleWriteBytes(bytes); });
}

void ConsoleWriteText(std::string_view bytes) {
    // Output of a sequence begun before would swallow the text.
    State().parser.Reset();
    InConsoleColour([bytes] {
        for (const char c : bytes) TeletypeGlyph(static_cast<uint8_t>(c));
    });
}

void ResetConsoleParser() {
    ConsoleDeviceState& st = State();
    st.parser.Reset();
    st.graphics = ConsoleGraphics{};
    st.sgrSeen = false;
    st.savedRow = 1;
    st.savedCol = 1;
}

}  // namespace pc
