// Clearing, line breaks, clear to end of line, save and redraw: the caller's
// bytes from a real socketpair, the local side from the emulated screen.

#include <gtest/gtest.h>

#include <string>

#include "core/door_context.h"
#include "display_fixture.h"
#include "screen/video_screen.h"
#include "terminal/clreol.h"
#include "terminal/display.h"
#include "terminal/screen_cells.h"
#include "terminal/screen_control.h"
#include "terminal/scrsave.h"
#include "terminal/status_line.h"

namespace {

using display_test::DisplayTest;
using display_test::Esc;

TEST_F(DisplayTest, ClearScreenReducesTheBackground) {
    struct Case {
        int16_t back, reduced;
    };
    // In these cases the reduced colour is the remainder by 8: 12 gives 4, 27 gives 3, 40 gives 0.
    // The result is written back into the variable passed in.
    const Case cases[] = {{0, 0}, {3, 3}, {12, 4}, {15, 7}, {20, 4}, {27, 3}, {31, 7}, {32, 0}, {40, 0}};
    // Indexed by PC colour number. PC and ANSI swap red and blue, and cyan and brown, so PC 4
    // (red) is sent as 41 and PC 1 (blue) as 44.
    const char* ansiBack[] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
    OpenLine();
    for (const Case& c : cases) {
        door.cursorRow = 9;
        door.cursorColumn = 9;
        int16_t back = c.back;
        ClearScreen(back);
        EXPECT_EQ(back, c.reduced) << c.back;
        EXPECT_EQ(Received(), Esc("\\e[1;37;") + ansiBack[c.reduced] + Esc("\\e[2J\\e[H")) << c.back;
        EXPECT_EQ(door.cursorRow, 1);
        EXPECT_EQ(door.cursorColumn, 1);
    }
    door.ansiDetected = 0;
    ClearScreen(4);
    EXPECT_EQ(Received(), "\f");
}

TEST_F(DisplayTest, ClearScreenLocallyClearsTheDoorRegionAndDrawsTheStatus) {
    door.localDisplay = -1;
    pc::Fill(1, 1, 25, 80, 'x', 0x07);
    ClearScreen(12);
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
        // Background 12 is reduced to 4 and the text colour is 15: 4 * 16 + 15 = 0x4F.
        EXPECT_EQ(AttrAt(row, 1), 0x4F) << row;
        EXPECT_EQ(AttrAt(row, 80), 0x4F) << row;
    }
    EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
    EXPECT_EQ(pc::Screen().cursorRow, 1);
    EXPECT_EQ(pc::Screen().cursorCol, 1);
    // Rows 24 and 25 lie outside the printing region, so scrolling leaves the status alone.
    EXPECT_EQ(pc::Screen().printBottom, 23);
}

TEST_F(DisplayTest, NewLinesOnTheLine) {
    OpenLine();
    door.cursorRow = 22;
    door.cursorColumn = 30;
    NewLines(3);
    EXPECT_EQ(Received(), "\r\n\r\n\r\n\r\n\r\n");  // two extra as the row passes 23
    EXPECT_EQ(door.cursorRow, 23);
    EXPECT_EQ(door.cursorColumn, 1);

    door.cursorRow = 5;
    door.cursorColumn = 30;
    // Zero and negative counts send nothing and do not even return the column to 1.
    NewLines(0);
    NewLines(-2);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(door.cursorRow, 5);
    EXPECT_EQ(door.cursorColumn, 30);
    NewLines(1);
    EXPECT_EQ(Received(), "\r\n");
    EXPECT_EQ(door.cursorRow, 6);
    EXPECT_EQ(door.cursorColumn, 1);
}

TEST_F(DisplayTest, NewLinesScrollOnlyTheDoorRegion) {
    door.localDisplay = -1;
    pc::Fill(1, 1, 1, 80, 'A', 0x07);
    pc::Fill(23, 1, 23, 80, 'Z', 0x07);
    StatusLine();
    const std::string status24 = Row(24), status25 = Row(25);
    // The door's cursor and the emulated screen's cursor are separate state, so both are put on
    // the bottom row before the scroll.
    door.cursorRow = 23;
    pc::SetCursor(23, 40);
    NewLines(2);
    EXPECT_EQ(Row(1), std::string(80, ' '));  // scrolled out
    EXPECT_EQ(Row(21), std::string(80, 'Z'));
    EXPECT_EQ(Row(23), std::string(80, ' '));
    EXPECT_EQ(Row(24), status24);
    EXPECT_EQ(Row(25), status25);
    EXPECT_EQ(pc::Screen().cursorRow, 23);
    EXPECT_EQ(pc::Screen().cursorCol, 1);
}

TEST_F(DisplayTest, ClearToEolBytes) {
    OpenLine();
    // Empty texts before and after the erase serve to move the cursor: the first goes to the
    // start, the second returns there. The erase runs in background 2, sent as 42, so the cleared
    // cells take that colour.
    ClearToEol(5, 10, 2);
    EXPECT_EQ(Received(), Esc("\\e[5;10f\\e[0;30;40m\\e[0m\\e[1;37;42m\\e[0K\\e[5;10f\\e[0;30;40m\\e[0m"));
    EXPECT_EQ(door.cursorRow, 5);
    EXPECT_EQ(door.cursorColumn, 10);

    // An ASCII caller gets the clearing sequence as well, and nothing else.
    door.ansiDetected = 0;
    ClearToEol(7, 1, 0);
    EXPECT_EQ(Received(), Esc("\\e[1;37;40m\\e[0K"));
    EXPECT_EQ(door.cursorRow, 7);
    EXPECT_EQ(door.cursorColumn, 1);

    // ANSI is turned back on so that silence here comes from the position being out of range and
    // not from the caller's mode. The cursor stays at 7,1 from the last accepted call.
    door.ansiDetected = -1;
    for (auto [row, col] : {std::pair{24, 1}, {0, 5}, {5, 0}, {5, 81}}) {
        ClearToEol(row, col, 0);
        EXPECT_EQ(Received(), "") << row << "," << col;
        EXPECT_EQ(door.cursorRow, 7);
        EXPECT_EQ(door.cursorColumn, 1);
    }
}

TEST_F(DisplayTest, ClearToEolLocallyOnTheLastRowDoesNotScroll) {
    OpenLine();
    door.localDisplay = -1;
    pc::Fill(22, 1, 23, 80, 'x', 0x07);
    // Filling through column 80 of row 23 could push the cursor on and scroll, which would move
    // the x row off 22. Columns 10 to 80 are 71 blanks in 0x1F, white on blue.
    ClearToEol(23, 10, 1);
    EXPECT_EQ(Row(22), std::string(80, 'x'));
    EXPECT_EQ(Row(23), std::string(9, 'x') + std::string(71, ' '));
    EXPECT_EQ(AttrAt(23, 9), 0x07);
    EXPECT_EQ(AttrAt(23, 10), 0x1F);
    EXPECT_EQ(AttrAt(23, 80), 0x1F);
    EXPECT_EQ(pc::Screen().cursorRow, 23);
    EXPECT_EQ(pc::Screen().cursorCol, 10);
}

// A saved screen of 23 rows in one colour, row r filled with one letter.
ScreenBuffer UniformScreen(uint8_t attr) {
    ScreenBuffer b{};
    for (int cell = 0; cell < 2000; ++cell) {
        // A cell is two bytes, character then attribute; 2000 cells make 25 rows of 80. Row 1 gets
        // a and row 23 gets w.
        b[2 * cell] = static_cast<uint8_t>('a' + (cell / 80) % 26);
        b[2 * cell + 1] = attr;
    }
    return b;
}

TEST_F(DisplayTest, RedrawOfAUniformScreenIsOneTextPerRow) {
    OpenLine();
    RedrawScreen(UniformScreen(0x1E));
    std::string expected = Esc("\\e[1;37;40m\\e[2J\\e[H");
    for (int row = 1; row <= 23; ++row) {
        expected += Esc("\\e[") + std::to_string(row) + Esc(";1f\\e[1;33;44m");
        expected += std::string(80, static_cast<char>('a' + (row - 1) % 26)) + Esc("\\e[0m");
        // No line break follows row 23, since one there would scroll the finished screen.
        if (row < 23) expected += "\r\n";
    }
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(door.cursorRow, 23);
    EXPECT_EQ(door.cursorColumn, 80);
}

TEST_F(DisplayTest, RedrawSplitsRunsAtColourChangesAndShowsCodesAsTheyAre) {
    OpenLine();
    ScreenBuffer b{};
    for (int cell = 0; cell < 2000; ++cell) {
        b[2 * cell] = ' ';
        b[2 * cell + 1] = 0x07;
    }
    const std::string row1 = "aaa@" + std::string(76, 'b');
    for (int i = 0; i < 80; ++i) b[2 * i] = static_cast<uint8_t>(row1[static_cast<size_t>(i)]);
    b[2 * 3 + 1] = 0x0C;  // the "@" in light red
    // A pair of @ in one colour could be taken for a colour code in ordinary text; the redraw must
    // send it literally.
    const std::string row2 = "@x@";
    for (int i = 0; i < 3; ++i) b[2 * (80 + i)] = static_cast<uint8_t>(row2[static_cast<size_t>(i)]);

    RedrawScreen(b);
    const std::string got = Received();
    // Row 1 splits as 3 + 1 + 0 + 1 + 75 = 80 characters. After the lone @ an empty text in its
    // colour follows, then the first b alone and the other 75 from column 6.
    const std::string expectedStart = Esc(
        "\\e[1;37;40m\\e[2J\\e[H"
        "\\e[1;1f\\e[0;37;40maaa\\e[0m"
        "\\e[1;4f\\e[1;31;40m@\\e[0m"
        "\\e[1;5f\\e[1;31;40m\\e[0m"
        "\\e[1;5f\\e[0;37;40mb\\e[0m"
        "\\e[1;6f\\e[0;37;40m") + std::string(75, 'b') + Esc("\\e[0m\r\n"
        "\\e[2;1f\\e[0;37;40m@x@") + std::string(77, ' ') + Esc("\\e[0m\r\n");
    EXPECT_EQ(got.substr(0, expectedStart.size()), expectedStart);
}

TEST_F(DisplayTest, SaveAndRedrawGiveTheSameLocalScreen) {
    door.localDisplay = -1;
    ClearScreen(0);
    ShowText(std::string_view("Your ratio: ^12^ per 100 calls"), 11, 1, 0, 0, 3, 5, 0, 0, 0, 1);
    ShowText(std::string_view("blinking"), 14, 0, 1, 0, 10, 30, 0, 0, 0, 0);
    // 20 characters and 60 dots fill row 23 exactly, up to its last cell, where a redraw could
    // easily scroll.
    ShowText(std::string_view("last row, to the end" + std::string(60, '.')), 2, 3, 0, 0, 23, 1, 0, 0, 0, 0);
    pc::SetCursor(12, 40);
    pc::WriteCharAttr(0, 0x8A);  // character 0, blinking light green
    ScreenBuffer saved{};
    SaveScreen(saved);

    // Another background makes sure that matching cells were redrawn and not left over.
    ClearScreen(5);
    RedrawScreen(saved);
    ScreenBuffer again{};
    SaveScreen(again);
    for (int cell = 0; cell < 23 * 80; ++cell) {
        ASSERT_EQ(again[2 * cell], saved[2 * cell]) << "cell " << cell;
        ASSERT_EQ(again[2 * cell + 1], saved[2 * cell + 1]) << "cell " << cell;
    }
    // The status lines below were not touched by the redraw of rows 1-23.
    EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
}

}  // namespace
