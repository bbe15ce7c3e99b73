// The door's video memory: an emulated 80 x 25 PC text screen of character
// and attribute bytes, the cursor and the print area. Everything the door
// shows locally lands here; the sysop console draws it.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenCells = kScreenRows * kScreenCols;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;  // blink<<7 | background<<4 | foreground

    friend bool operator==(const Cell&, const Cell&) = default;
};

using CellArray = std::array<Cell, kScreenCells>;

struct TextScreen {
    CellArray cells{};
    int cursorRow = 1;  // 1-based
    int cursorCol = 1;
    bool cursorVisible = true;
    uint8_t colour = 0x07;  // attribute used by teletype and console output
    int printTop = 1;       // print area (scrolling region), 1-based rows
    int printBottom = 25;
    // Set after a character lands in column 80: the cursor stays there and
    // the next character wraps first, so filling a row to its last column
    // (status lines, a redrawn row) never scrolls. Any cursor move clears it.
    bool wrapPending = false;

    Cell& At(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
    const Cell& At(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
};

// The one local screen of the door.
TextScreen& Screen();
// What the sysop's terminal shows of it: the screen, or a blank one while the
// local display is off. The screen itself is kept either way, so the caller's
// rows can be saved and rebuilt whatever the display.
const TextScreen& ShownScreen();
void ResetScreen();  // blank screen, colour 7, cursor 1,1, print area whole screen

void SetCursor(int row, int col);          // clamped to the screen
void SetCursorVisible(bool visible);
void SetColour(uint8_t attr);
void SetPrintArea(int top, int bottom);    // rows 1-23 while the door runs; 1-25 for status lines
// BIOS write-character: at the cursor, with attr, cursor not moved.
void WriteCharAttr(uint8_t ch, uint8_t attr);
// BIOS teletype: writes ch in the current colour at the cursor and advances;
// CR, LF, BS and BEL act; LF at the print area's bottom scrolls only the print area.
void Teletype(uint8_t ch);
// Teletype for text: every byte, control bytes included, is shown as its
// glyph at the cursor, which advances (wrapping and scrolling as Teletype).
void TeletypeGlyph(uint8_t ch);
// Fills a rectangle with ch in attr.
void Fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);
// Clears the print area in the current colour, cursor to its top left.
void ClearPrintArea();

}  // namespace pc
