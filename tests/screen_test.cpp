// The emulated text screen and the screen-level console helpers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/video_screen.h"
#include "terminal/big_text.h"
#include "terminal/font8x8.h"
#include "terminal/screen_cells.h"

namespace {

using pc::Screen;

// Joins the characters of one row, columns counted from 1, into an 80-character string. Blanks are
// kept, so a comparison has to supply the full width, such as std::string(80, ' ').
std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= pc::kScreenCols; ++c) s += static_cast<char>(Screen().At(row, c).ch);
    return s;
}

// Sends the bytes one at a time through Teletype, so control characters in the text act instead of
// being stored. The cast keeps codes above 127 from going negative where char is signed.
void Type(const std::string& text) {
    for (const char c : text) pc::Teletype(static_cast<uint8_t>(c));
}

// Puts the row number's last digit in every cell of rows 1-25.
void NumberRows() {
    // The digit repeats every ten rows, so rows 4, 14 and 24 all show '4'. The attribute holds the
    // full row number and tells them apart after a scroll.
    for (int r = 1; r <= pc::kScreenRows; ++r) {
        pc::Fill(r, 1, r, pc::kScreenCols, static_cast<uint8_t>('0' + r % 10), static_cast<uint8_t>(r));
    }
}

class ScreenTest : public ::testing::Test {
protected:
    // The tests share the one screen behind Screen(), so cells, colour, cursor and print area
    // would otherwise carry over from the test before.
    void SetUp() override { pc::ResetScreen(); }
};

TEST_F(ScreenTest, TeletypeWritesInCurrentColourAndActsOnControls) {
    pc::SetColour(0x1E);
    pc::SetCursor(3, 10);
    // 'a' lands in column 10 and 'b' in 11; BS returns to 11, where 'X' replaces 'b'. CR then goes
    // to column 1, and 'Z' leaves the cursor in column 2.
    Type("ab\bX\rZ");
    EXPECT_EQ(Screen().At(3, 1).ch, 'Z');
    EXPECT_EQ(Screen().At(3, 10).ch, 'a');
    EXPECT_EQ(Screen().At(3, 11).ch, 'X');  // BS stepped back over 'b'
    EXPECT_EQ(Screen().At(3, 11).attr, 0x1E);
    EXPECT_EQ(Screen().cursorRow, 3);
    EXPECT_EQ(Screen().cursorCol, 2);

    // A copy of all cells, taken so that BEL can be shown to change neither the picture nor the
    // cursor.
    const pc::CellArray before = Screen().cells;
    pc::Teletype('\a');
    EXPECT_EQ(Screen().cells, before);
    EXPECT_EQ(Screen().cursorCol, 2);

    pc::SetCursor(3, 1);
    pc::Teletype('\b');  // no step back past column 1
    EXPECT_EQ(Screen().cursorCol, 1);
    pc::Teletype('\n');
    EXPECT_EQ(Screen().cursorRow, 4);
    EXPECT_EQ(Screen().cursorCol, 1);  // LF alone keeps the column
}

TEST_F(ScreenTest, LastColumnWrapsOnlyWhenTheNextCharacterComes) {
    pc::SetPrintArea(1, 23);
    pc::SetCursor(22, 79);
    // 'a' fills column 79 and 'b' column 80. The cursor then waits on column 80 of row 22 instead
    // of moving to row 23.
    Type("ab");
    EXPECT_EQ(Screen().cursorRow, 22);
    EXPECT_EQ(Screen().cursorCol, 80);
    Type("\r\n");  // the line break after a full row does not leave a blank row
    EXPECT_EQ(Screen().cursorRow, 23);
    EXPECT_EQ(Screen().cursorCol, 1);

    pc::SetCursor(5, 80);
    Type("xy");
    EXPECT_EQ(Screen().At(5, 80).ch, 'x');
    EXPECT_EQ(Screen().At(6, 1).ch, 'y');
    EXPECT_EQ(Screen().cursorCol, 2);

    // A full status row at the very bottom does not scroll the screen.
    pc::SetPrintArea(1, 25);
    // Distinct rows make an unwanted scroll visible: row 24 would then hold the '#' characters
    // instead of its own '4'.
    NumberRows();
    pc::SetCursor(25, 1);
    Type(std::string(80, '#'));
    EXPECT_EQ(RowText(25), std::string(80, '#'));
    EXPECT_EQ(RowText(24), std::string(80, '4'));
}

TEST_F(ScreenTest, ScrollingStaysInsideThePrintArea) {
    NumberRows();
    pc::SetPrintArea(1, 23);
    pc::SetColour(0x47);
    pc::SetCursor(23, 1);
    // LF on the area's last row moves rows 2-23 up by one, so row 22 now shows the '3' of row 23.
    // The freed row is blanked in the current colour, 0x47, while rows 24 and 25 keep their text
    // and attributes.
    Type("\n");
    EXPECT_EQ(RowText(1), std::string(80, '2'));
    EXPECT_EQ(RowText(22), std::string(80, '3'));
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(Screen().At(23, 1).attr, 0x47);
    EXPECT_EQ(RowText(24), std::string(80, '4'));
    EXPECT_EQ(RowText(25), std::string(80, '5'));
    EXPECT_EQ(Screen().At(24, 1).attr, 24);

    // Text running past the bottom right of the area scrolls it too.
    pc::SetCursor(23, 80);
    // 'p' fills the corner cell without scrolling. 'q' forces the wrap, which lifts 'p' to row 22
    // before 'q' is written at the start of row 23.
    Type("pq");
    EXPECT_EQ(Screen().At(22, 80).ch, 'p');
    EXPECT_EQ(Screen().At(23, 1).ch, 'q');
    EXPECT_EQ(RowText(24), std::string(80, '4'));

    // Below the area a line feed only moves down, and stops at row 25.
    pc::SetCursor(24, 1);
    // The first LF reaches row 25 and the other two have no effect. Row 23 still begins with 'q',
    // so the area above was not scrolled either.
    Type("\n\n\n");
    EXPECT_EQ(Screen().cursorRow, 25);
    EXPECT_EQ(RowText(24), std::string(80, '4'));
    EXPECT_EQ(RowText(23).substr(0, 1), "q");
}

TEST_F(ScreenTest, FillClearAndWriteCharAttr) {
    NumberRows();
    // The right edge 200 is cut to 80, which leaves columns 70-80, or 11 cells. In the zero-based
    // string, column 70 is index 69.
    pc::Fill(2, 70, 3, 200, 'x', 0x70);  // clamped to the screen
    EXPECT_EQ(RowText(2).substr(69), std::string(11, 'x'));
    EXPECT_EQ(RowText(2).substr(0, 69), std::string(69, '2'));
    EXPECT_EQ(Screen().At(3, 80).attr, 0x70);
    EXPECT_EQ(RowText(4), std::string(80, '4'));

    pc::SetCursor(7, 7);
    // Puts one character and its attribute at the cursor without advancing it, unlike Teletype.
    pc::WriteCharAttr(219, 0x8C);
    EXPECT_EQ(Screen().At(7, 7), (pc::Cell{219, 0x8C}));
    EXPECT_EQ(Screen().cursorCol, 7);

    pc::SetPrintArea(1, 23);
    pc::SetColour(0x10);
    pc::SetCursor(9, 9);
    // Blanks rows 1-23 in the current colour and homes the cursor, here from 9,9 to 1,1. Rows
    // below the area stay as they were.
    pc::ClearPrintArea();
    EXPECT_EQ(RowText(1), std::string(80, ' '));
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(Screen().At(12, 40).attr, 0x10);
    EXPECT_EQ(RowText(24), std::string(80, '4'));
    EXPECT_EQ(Screen().cursorRow, 1);
    EXPECT_EQ(Screen().cursorCol, 1);

    pc::SetPrintArea(20, 10);  // an empty area is refused
    EXPECT_EQ(Screen().printTop, 1);
    EXPECT_EQ(Screen().printBottom, 23);
    // Row and column are limited separately: 0 rises to row 1 and 99 falls to column 80.
    pc::SetCursor(0, 99);
    EXPECT_EQ(Screen().cursorRow, 1);
    EXPECT_EQ(Screen().cursorCol, 80);
}

TEST_F(ScreenTest, BigTextDrawsTheFontBitsAndNothingElse) {
    NumberRows();
    const pc::CellArray before = Screen().cells;
    // Six letters of 8 by 8 cells starting at 8,20 cover rows 8-15 and columns 20-67.
    BigText("ERROR!", "#", 8, 20, 0x4E);
    std::set<int> rows;
    std::set<int> cols;
    for (int r = 1; r <= pc::kScreenRows; ++r) {
        for (int c = 1; c <= pc::kScreenCols; ++c) {
            const pc::Cell& cell = Screen().At(r, c);
            const bool inside = r >= 8 && r <= 15 && c >= 20 && c <= 67;
            bool set = false;
            if (inside) {
                // Finds the letter and its font bit for this cell. Column 30 is offset 10: letter
                // 1, the first 'R', and bit 2, mask 0x20. The highest bit is the leftmost column.
                const char ch = "ERROR!"[(c - 20) / 8];
                set = (GlyphFor(static_cast<uint8_t>(ch))[r - 8] & (0x80 >> ((c - 20) % 8))) != 0;
            }
            if (set) {
                EXPECT_EQ(cell, (pc::Cell{'#', 0x4E})) << r << "," << c;
                rows.insert(r);
                cols.insert(c);
            } else {
                // Cells under clear font bits keep what was there, so the text is drawn
                // transparently. The array runs row by row: 8,20 is index 7 * 80 + 19 = 579.
                EXPECT_EQ(cell, before[(r - 1) * 80 + (c - 1)]) << r << "," << c;
            }
        }
    }
    EXPECT_EQ(*rows.begin(), 8);
    EXPECT_LE(*rows.rbegin(), 15);
    EXPECT_EQ(*cols.begin(), 20);
    EXPECT_GE(*cols.rbegin(), 60);  // the "!" lies in columns 60-67
    EXPECT_LE(*cols.rbegin(), 67);

    pc::ResetScreen();
    BigText("I", "", 1, 1, 0x07);
    EXPECT_EQ(Screen().At(1, 1).ch, 219);  // no fill text: full block

    pc::ResetScreen();
    // Eleven letters need 88 columns and 8 rows, so from 20,60 they pass both the right and the
    // bottom edge. The cursor stays on row 1 because drawing does not use it.
    BigText("TOOLONGTEXT", "*", 20, 60, 0x07);  // cut at the screen's edges
    EXPECT_EQ(Screen().cursorRow, 1);
}

TEST(Font, LettersAndDigitsAreDrawnAndDistinct) {
    std::set<FontGlyph> seen;
    const std::string drawn = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!.-,:?'/()+=";
    // Inserting into the set fails when an equal glyph is already there, which exposes two
    // characters sharing one shape.
    for (const char ch : drawn) {
        const FontGlyph& g = GlyphFor(static_cast<uint8_t>(ch));
        EXPECT_NE(g, FontGlyph{}) << ch;
        EXPECT_TRUE(seen.insert(g).second) << ch << " repeats another glyph";
    }
    EXPECT_EQ(GlyphFor('e'), GlyphFor('E'));
    EXPECT_EQ(GlyphFor(' '), FontGlyph{});
    EXPECT_EQ(GlyphFor(200), FontGlyph{});
}

TEST_F(ScreenTest, LocalBackspaceStepsBackAndBlanks) {
    struct Case {
        int row, col, wantRow, wantCol;
    };
    // Column 1 steps back to column 80 of the row above, even from row 24 to 23, and 1,1 has
    // nowhere to go. The new position comes back through the two reference arguments.
    for (const Case& c : {Case{5, 1, 4, 80}, Case{5, 10, 5, 9}, Case{1, 1, 1, 1}, Case{24, 1, 23, 80}}) {
        NumberRows();
        pc::SetCursor(c.row, c.col);
        int row = 0;
        int col = 0;
        LocalBackspace(row, col);
        EXPECT_EQ(row, c.wantRow) << c.row << "," << c.col;
        EXPECT_EQ(col, c.wantCol) << c.row << "," << c.col;
        EXPECT_EQ(Screen().At(c.wantRow, c.wantCol).ch, ' ');
    }
}

TEST(Attributes, PackAndUnpack) {
    struct Case {
        int fore, back;
        uint8_t attr;
    };
    // A foreground of 16-31 means colour 0-15 with blinking. For 31 on 4 the byte is 15 + 4 * 16 +
    // 128 = 207, and unpacking gives 31 and 4 again.
    for (const Case& c : {Case{31, 4, 207}, Case{7, 0, 0x07}, Case{15, 7, 0x7F}, Case{16, 1, 0x90},
                          Case{0, 0, 0x00}, Case{12, 3, 0x3C}}) {
        uint8_t attr = 0;
        PackAttr(c.fore, c.back, attr);
        EXPECT_EQ(attr, c.attr) << c.fore << " on " << c.back;
        int fore = -1;
        int back = -1;
        UnpackAttr(fore, back, c.attr);
        EXPECT_EQ(fore, c.fore);
        EXPECT_EQ(back, c.back);
    }
    // A background of 8-15 shares the blink bit rather than carrying out of the byte.
    uint8_t attr = 0;
    PackAttr(16, 8, attr);
    EXPECT_EQ(attr, 0x80);
    // 12 * 16 + 3 = 195, or 0xC3: the high bit of the background sits where the blink bit is.
    PackAttr(3, 12, attr);
    EXPECT_EQ(attr, 0xC3);
}

TEST_F(ScreenTest, CopyScreenGivesCharacterAttributePairs) {
    pc::Fill(1, 1, 1, 1, 'A', 0x1F);
    pc::Fill(25, 80, 25, 80, 'Z', 0x8E);
    // Two bytes per cell, character first, row by row. The last cell is number 1999 counting from
    // 0, so its pair starts at 3998.
    ScreenBuffer buf{};
    CopyScreen(buf, 0);
    EXPECT_EQ(buf[0], 'A');
    EXPECT_EQ(buf[1], 0x1F);
    EXPECT_EQ(buf[2], ' ');
    EXPECT_EQ(buf[3], 0x07);
    EXPECT_EQ(buf[3998], 'Z');
    EXPECT_EQ(buf[3999], 0x8E);
}

}  // namespace
