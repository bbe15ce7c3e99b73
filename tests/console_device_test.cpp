// "CONS:": ANSI sequences written to the console device land on the emulated screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/console_device.h"
#include "screen/video_screen.h"

namespace {

using pc::Screen;

struct Expect {
    int row, col;
    uint8_t ch, attr;
};

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Expect> cells;
    int cursorRow, cursorCol;
};

class ConsoleDevice : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetScreen();
        pc::ResetConsoleParser();
    }
};

std::string RowText(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(Screen().At(row, col + i).ch);
    return s;
}

const std::string E = "\x1b";

TEST_F(ConsoleDevice, SequencesLandTheRightCells) {
    const std::vector<Case> cases = {
        {"position H", E + "[5;10HA", {{5, 10, 'A', 0x07}}, 5, 11},
        {"position f", E + "[12;3fB", {{12, 3, 'B', 0x07}}, 12, 4},
        {"position defaults to home", E + "[7;7H" + E + "[HC", {{1, 1, 'C', 0x07}}, 1, 2},
        {"position clamped", E + "[99;99HD", {{25, 80, 'D', 0x07}}, 25, 80},
        {"up", E + "[10;10H" + E + "[3AU", {{7, 10, 'U', 0x07}}, 7, 11},
        {"down default 1", E + "[10;10H" + E + "[BV", {{11, 10, 'V', 0x07}}, 11, 11},
        {"right", E + "[10;10H" + E + "[5CW", {{10, 15, 'W', 0x07}}, 10, 16},
        {"left stops at 1", E + "[10;10H" + E + "[40DX", {{10, 1, 'X', 0x07}}, 10, 2},
        {"save and restore", E + "[4;4H" + E + "[s" + E + "[20;20Hz" + E + "[uY",
         {{4, 4, 'Y', 0x07}, {20, 20, 'z', 0x07}}, 4, 5},
        // PC colour order: ANSI red 31 is PC 4, blue 34 is PC 1, background 44 is PC 1.
        {"red on blue", E + "[0;31;44mR", {{1, 1, 'R', 0x14}}, 1, 2},
        {"bright yellow on black", E + "[1;33;40mY", {{1, 1, 'Y', 0x0E}}, 1, 2},
        {"cyan", E + "[36mc", {{1, 1, 'c', 0x03}}, 1, 2},
        {"magenta background", E + "[45mm", {{1, 1, 'm', 0x57}}, 1, 2},
        {"blink", E + "[5;1;37mb", {{1, 1, 'b', 0x8F}}, 1, 2},
        {"reverse", E + "[0;7mr", {{1, 1, 'r', 0x70}}, 1, 2},
        {"reverse then colours", E + "[7;32;41mg", {{1, 1, 'g', 0x24}}, 1, 2},
        {"reset", E + "[1;31;44m" + E + "[0mn" + E + "[1;31m" + E + "[mo",
         {{1, 1, 'n', 0x07}, {1, 2, 'o', 0x07}}, 1, 3},
        {"the output engine's sequence", E + "[5;1f" + E + "[0;37;40mA" + E + "[0m" + E + "[1;31;40mB",
         {{5, 1, 'A', 0x07}, {5, 2, 'B', 0x0C}}, 5, 3},
        {"CR LF", "ab\r\ncd", {{1, 1, 'a', 0x07}, {2, 1, 'c', 0x07}}, 2, 3},
        {"BS", "ab\bc", {{1, 1, 'a', 0x07}, {1, 2, 'c', 0x07}}, 1, 3},
        {"BEL leaves no mark", "a\ab", {{1, 1, 'a', 0x07}, {1, 2, 'b', 0x07}}, 1, 3},
        {"tab to the next eighth column", "ab\tc", {{1, 3, ' ', 0x07}, {1, 9, 'c', 0x07}}, 1, 10},
        {"other control bytes are glyphs", std::string("\x01\x18\x1a\x7f", 4),
         {{1, 1, 0x01, 0x07}, {1, 2, 0x18, 0x07}, {1, 3, 0x1a, 0x07}, {1, 4, 0x7f, 0x07}}, 1, 5},
        {"high bytes are glyphs", "\xc9\xcd\xbb", {{1, 1, 0xC9, 0x07}, {1, 3, 0xBB, 0x07}}, 1, 4},
    };
    for (const Case& c : cases) {
        pc::ResetScreen();
        pc::ResetConsoleParser();
        pc::ConsoleWrite(c.bytes);
        for (const Expect& e : c.cells) {
            EXPECT_EQ(Screen().At(e.row, e.col).ch, e.ch) << c.name;
            EXPECT_EQ(Screen().At(e.row, e.col).attr, e.attr) << c.name;
        }
        EXPECT_EQ(Screen().cursorRow, c.cursorRow) << c.name;
        EXPECT_EQ(Screen().cursorCol, c.cursorCol) << c.name;
    }
}

TEST_F(ConsoleDevice, ClearingUsesTheCurrentColour) {
    pc::ConsoleWrite(E + "[3;1H" + std::string(80, 'x') + E + "[3;41H" + E + "[44m" + E + "[K");
    EXPECT_EQ(RowText(3, 1, 40), std::string(40, 'x'));
    EXPECT_EQ(RowText(3, 41, 40), std::string(40, ' '));
    EXPECT_EQ(Screen().At(3, 41).attr, 0x17);
    EXPECT_EQ(Screen().At(3, 40).attr, 0x07);
    EXPECT_EQ(Screen().cursorCol, 41);

    pc::ConsoleWrite(E + "[3;11H" + E + "[0K");
    EXPECT_EQ(RowText(3, 1, 10), std::string(10, 'x'));
    EXPECT_EQ(RowText(3, 11, 5), "     ");

    // Clear screen: the print area only, so the status rows stay; cursor home.
    pc::Fill(24, 1, 25, 80, 'S', 0x70);
    pc::SetPrintArea(1, 23);
    pc::ConsoleWrite(E + "[1;37;42m" + E + "[2J");
    EXPECT_EQ(RowText(3, 1, 80), std::string(80, ' '));
    EXPECT_EQ(Screen().At(10, 10).attr, 0x2F);
    EXPECT_EQ(RowText(24, 1, 80), std::string(80, 'S'));
    EXPECT_EQ(Screen().cursorRow, 1);
    EXPECT_EQ(Screen().cursorCol, 1);

    pc::SetPrintArea(1, 25);
    pc::ConsoleWrite("abc\f");  // form feed clears as well
    EXPECT_EQ(RowText(1, 1, 3), "   ");
    EXPECT_EQ(RowText(25, 1, 3), "   ");
    EXPECT_EQ(Screen().cursorCol, 1);
}

TEST_F(ConsoleDevice, SequenceSplitAcrossWritesAtEveryPoint) {
    const std::string seq = E + "[12;34H" + E + "[1;35;46mQ";
    for (size_t cut = 0; cut <= seq.size(); ++cut) {
        pc::ResetScreen();
        pc::ResetConsoleParser();
        pc::ConsoleWrite(seq.substr(0, cut));
        pc::ConsoleWrite(seq.substr(cut));
        EXPECT_EQ(Screen().At(12, 34), (pc::Cell{'Q', 0x3D})) << "cut at " << cut;
        EXPECT_EQ(Screen().At(1, 1).ch, ' ') << "cut at " << cut;
    }
    // Byte by byte too.
    pc::ResetScreen();
    for (const char ch : seq) pc::ConsoleWrite(std::string(1, ch));
    EXPECT_EQ(Screen().At(12, 34), (pc::Cell{'Q', 0x3D}));
}

TEST_F(ConsoleDevice, UnknownAndMalformedSequencesAreSwallowedWhole) {
    const std::vector<std::string> swallowed = {
        E + "[?25h",           // private mode
        E + "[=7h",
        E + "[6n",             // position request: not answered locally
        E + "[1;2;3z",         // unknown final byte
        E + "[38;5;196m",      // extended colour: not attributes of ours
        E + "(B",              // character set selection
        E + "7",               // other two-byte escapes
        E + "[1 q",            // intermediate byte
        E + "[" + std::string(200, '9') + "m",  // runaway parameter
        E + "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20H",
        E + "[3J",
        E + "[2K",
        E + E + "[0m",
    };
    for (const std::string& s : swallowed) {
        pc::ResetScreen();
        pc::ResetConsoleParser();
        pc::ConsoleWrite("a" + s + "b");
        EXPECT_EQ(RowText(1, 1, 3), "ab ") << s.substr(1);
        EXPECT_EQ(Screen().At(1, 2).attr, 0x07) << s.substr(1);
        EXPECT_EQ(Screen().cursorRow, 1) << s.substr(1);
        EXPECT_EQ(Screen().cursorCol, 3) << s.substr(1);
    }

    // Broken off by a control byte: the part sequence vanishes, the control acts.
    pc::ResetScreen();
    pc::ResetConsoleParser();
    pc::ConsoleWrite("a" + E + "[12;\r\nb");
    EXPECT_EQ(Screen().At(1, 1).ch, 'a');
    EXPECT_EQ(Screen().At(2, 1).ch, 'b');
    EXPECT_EQ(RowText(1, 2, 4), "    ");

    // Broken off by another escape: the new sequence counts.
    pc::ResetScreen();
    pc::ConsoleWrite(E + "[3" + E + "[4;4Hc");
    EXPECT_EQ(Screen().At(4, 4).ch, 'c');
}

// The console keeps its own attribute, as a DOS ANSI driver does: a colour
// set through the BIOS calls in between neither shows in console text nor
// becomes the start of the next SGR. A write that sets a colour leaves it as
// the BIOS colour too; one that sets none leaves the BIOS colour alone.
TEST_F(ConsoleDevice, TheConsoleKeepsItsOwnAttribute) {
    pc::SetColour(0x1F);  // bright white on blue, set outside the console
    pc::ConsoleWrite("a" + E + "[31mb" + E + "[5mc");
    EXPECT_EQ(Screen().At(1, 1).attr, 0x07);
    EXPECT_EQ(Screen().At(1, 2).attr, 0x04);
    EXPECT_EQ(Screen().At(1, 3).attr, 0x84);
    EXPECT_EQ(Screen().colour, 0x84);

    pc::SetColour(0x0F);  // as the file display does before each line
    pc::ConsoleWrite("d\r\n");
    pc::ConsoleWriteText("e");
    EXPECT_EQ(Screen().At(1, 4).attr, 0x84);
    EXPECT_EQ(Screen().At(2, 1).attr, 0x84);
    EXPECT_EQ(Screen().colour, 0x0F);
    pc::ConsoleWrite(E + "[1mf");
    EXPECT_EQ(Screen().At(2, 2).attr, 0x8C);
}

TEST_F(ConsoleDevice, TextScrollsOnlyThePrintArea) {
    pc::Fill(24, 1, 25, 80, 'S', 0x70);
    pc::SetPrintArea(1, 23);
    pc::ConsoleWrite(E + "[1;1Htop");
    for (int i = 0; i < 30; ++i) pc::ConsoleWrite("line\r\n");
    EXPECT_EQ(RowText(1, 1, 4), "line");
    EXPECT_EQ(RowText(23, 1, 4), "    ");
    EXPECT_EQ(Screen().cursorRow, 23);
    EXPECT_EQ(RowText(24, 1, 80), std::string(80, 'S'));
    EXPECT_EQ(RowText(25, 1, 80), std::string(80, 'S'));
}

}  // namespace
