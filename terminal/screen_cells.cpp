#include "terminal/screen_cells.h"

#include "screen/video_screen.h"

void LocalBackspace(int& row, int& col) {
    const pc::TextScreen& s = pc::Screen();
    int r = s.cursorRow;
    int c = s.cursorCol;
    if (c > 1) {
        --c;
    } else if (r > 1) {
        --r;
        c = pc::kScreenCols;
    }
    pc::SetCursor(r, c);
    pc::Teletype(' ');
    row = r;
    col = c;
}

void PackAttr(int fore, int back, uint8_t& attr) {
    // Bits are or-ed, not added: a background of 8-15 shares bit 7 with blink
    // and must not carry out of the byte.
    attr = static_cast<uint8_t>(((fore & 16) << 3) | ((back & 15) << 4) | (fore & 15));
}

void UnpackAttr(int& fore, int& back, uint8_t attr) {
    fore = (attr & 15) + ((attr & 0x80) != 0 ? 16 : 0);
    back = (attr >> 4) & 7;
}

void CopyScreen(ScreenBuffer& buffer, int page) {
    // The emulated adapter has one page; any other page reads as blank video memory.
    const pc::TextScreen& s = pc::Screen();
    for (int i = 0; i < pc::kScreenCells; ++i) {
        const pc::Cell cell = page == 0 ? s.cells[i] : pc::Cell{};
        buffer[2 * i] = cell.ch;
        buffer[2 * i + 1] = cell.attr;
    }
}
