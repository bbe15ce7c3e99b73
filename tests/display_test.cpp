// The output engine and the colour table: the exact bytes a caller's
// terminal receives, read from a real socketpair, and the local mirror read
// back from the emulated screen.
#include "terminal/display.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "display_fixture.h"
#include "core/door_context.h"
#include "screen/video_screen.h"

namespace {

using display_test::DisplayTest;
using display_test::Esc;

// Fixes the mapping from PC colour numbers to ANSI codes. The two orders differ: PC 1 is blue and
// ANSI 34, while PC 4 is red and ANSI 31. Foregrounds 8 to 15 repeat the first eight with a
// leading 1 instead of 0 for brightness.
TEST_F(DisplayTest, AnsiColourTable) {
    const char* fores[] = {"\\e[0;30;", "\\e[0;34;", "\\e[0;32;", "\\e[0;36;", "\\e[0;31;", "\\e[0;35;",
                           "\\e[0;33;", "\\e[0;37;", "\\e[1;30;", "\\e[1;34;", "\\e[1;32;", "\\e[1;36;",
                           "\\e[1;31;", "\\e[1;35;", "\\e[1;33;", "\\e[1;37;"};
    const char* backs[] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            std::string forePart, backPart;
            // The foreground half ends in a semicolon and the background half in "m", so only the
            // two joined make a complete sequence: 12 on 1 gives "\e[1;31;" plus "44m". The
            // overload that returns one string must equal that joined pair.
            AnsiColour(f, b, forePart, backPart);
            EXPECT_EQ(forePart, Esc(fores[f])) << f;
            EXPECT_EQ(backPart, backs[b]) << b;
            EXPECT_EQ(AnsiColour(f, b), Esc(fores[f]) + backs[b]);
        }
    }
    // Out of the table: bright white, black.
    EXPECT_EQ(AnsiColour(16, 8), Esc("\\e[1;37;40m"));
    EXPECT_EQ(AnsiColour(-1, -1), Esc("\\e[1;37;40m"));
    // Each half is range-checked separately: 28 falls back to bright white, but background 4 is
    // valid and stays red. Masking 28 to four bits would have given light red instead.
    EXPECT_EQ(AnsiColour(28, 4), Esc("\\e[1;37;41m"));

    // With graphics off the requested colours are ignored, and even valid pairs come back as
    // bright white on black.
    door.graphicsMode = 0;
    for (int f : {0, 4, 12}) {
        for (int b : {0, 3, 7}) EXPECT_EQ(AnsiColour(f, b), Esc("\\e[1;37;40m"));
    }
}

// One ShowText call with its expected result. The tables fill it by position, so the field order
// matters; fore to codes stand in ShowText's own argument order.
struct Call {
    const char* name;
    std::string text;
    // Row or col 0 keeps the tracked position. Only centre 1 centres, and caseConv 1 means upper,
    // -1 lower, while 2 leaves the text alone. With codes 1 the delimiters and their markers are
    // interpreted.
    int fore, back, blink, beep, row, col, newline, centre, caseConv, codes;
    // Copied into the door flags before the call: -1 is on, 0 is off. Without ansi no escape bytes
    // go out; without graphics positioning and the final reset remain but colours do not.
    int16_t ansi, graphics;
    std::string bytes;  // with \e for ESC
    // Where the tracked cursor must end. The column stops at 80: one character written at column
    // 80 leaves it at 80, not 81.
    int16_t endRow, endCol;
};

// Builds the centring cases. Their expected start is (80 - n) / 2, but at least 1: 70 characters
// start at column 5 and end at 75, while 79 and 80 start at column 1.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Every call starts with the tracked cursor at row 3, column 7.
const Call kCalls[] = {
    {"worked example", "A^B^C", 7, 0, 0, 0, 5, 1, 0, 0, 0, 1, -1, -1,
     "\\e[5;1f\\e[0;37;40mA\\e[0m\\e[1;31;40mB\\e[0m\\e[0;37;40mC\\e[0m", 5, 4},
    {"tracked position", "ab", 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, "\\e[3;7f\\e[0;32;44mab\\e[0m", 3, 9},
    {"blink dark colour", "Hi", 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, -1, -1, "\\e[3;7f\\e[5;31;40mHi\\e[0m", 3, 9},
    {"blink bright colour", "Hi", 12, 1, 1, 0, 0, 0, 0, 0, 0, 0, -1, -1,
     "\\e[3;7f\\e[1;31;44m\\e[5;31;44mHi\\e[0m", 3, 9},
    {"delimiter without partner", "a@b", 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1, "\\e[3;7f\\e[0;37;40ma@b\\e[0m", 3, 10},
    {"lone delimiter before a pair", "x@y ^z^", 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[0;37;40mx@y \\e[0m\\e[1;31;40mz\\e[0m\\e[0;37;40m\\e[0m", 3, 12},
    {"nested span: after it the call's colour", "@a^b^c@", 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[0;37;40m\\e[0m\\e[1;36;40ma\\e[0m\\e[1;31;40mb\\e[0m\\e[0;37;40mc\\e[0m\\e[0;37;40m\\e[0m", 3, 10},
    {"blinking span of the prompt", " Press [%}ENTER}] To Continue ", 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[0;37;40m Press [\\e[0m\\e[1;37;40m\\e[5;37;40mENTER\\e[0m\\e[0;37;40m] To Continue \\e[0m", 3, 34},
    {"dark span", "x*^y^", 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[0;37;40mx\\e[0m\\e[0;31;40my\\e[0m\\e[0;37;40m\\e[0m", 3, 9},
    {"dark blinking span, percent star", "%*@z@", 15, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[1;37;40m\\e[0m\\e[5;36;40mz\\e[0m\\e[1;37;40m\\e[0m", 3, 8},
    {"dark blinking span, star percent", "*%@z@", 15, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[1;37;40m\\e[0m\\e[5;36;40mz\\e[0m\\e[1;37;40m\\e[0m", 3, 8},
    {"blinking call: the tail blinks, the span not", "a^b^c", 2, 0, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1,
     "\\e[3;7f\\e[5;32;40ma\\e[0m\\e[1;31;40mb\\e[0m\\e[5;32;40mc\\e[0m", 3, 10},
    {"codes off", "A^B^C", 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, "\\e[3;7f\\e[0;37;40mA^B^C\\e[0m", 3, 12},
    {"graphics off: plain text", "A^B^C", 7, 0, 0, 0, 5, 1, 0, 0, 0, 1, -1, 0, "\\e[5;1fABC\\e[0m", 5, 4},
    {"ASCII caller: no escape bytes", "A^B^C", 7, 0, 1, 0, 5, 1, 0, 0, 0, 1, 0, -1, "ABC", 5, 4},
    {"row 30 clamped", "x", 7, 0, 0, 0, 30, 2, 0, 0, 0, 0, -1, -1, "\\e[23;2f\\e[0;37;40mx\\e[0m", 23, 3},
    {"column 90 clamped", "x", 7, 0, 0, 0, 0, 90, 0, 0, 0, 0, -1, -1, "\\e[3;80f\\e[0;37;40mx\\e[0m", 3, 80},
    {"beep with empty text", "", 7, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, -1, "\\e[3;7f\\e[0;37;40m\\e[0m\a", 3, 7},
    {"beep, ASCII caller", "", 7, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -1, "\a", 3, 7},
    {"upper case", "MiXed", 7, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1, -1, "\\e[3;7f\\e[0;37;40mMIXED\\e[0m", 3, 12},
    {"lower case", "MiXed", 7, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, -1, "\\e[3;7f\\e[0;37;40mmixed\\e[0m", 3, 12},
    {"other case value", "MiXed", 7, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, -1, "MiXed", 3, 12},
    {"centre 70", Repeat('x', 70), 7, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1, Repeat('x', 70), 3, 75},
    {"centre 79", Repeat('x', 79), 7, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, -1, "\\e[3;1f\\e[0;37;40m" + Repeat('x', 79) + "\\e[0m", 3, 80},
    {"centre 80", Repeat('x', 80), 7, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, -1, "\\e[3;1f\\e[0;37;40m" + Repeat('x', 80) + "\\e[0m", 3, 80},
    {"centre 81: not centred", Repeat('x', 81), 7, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1, Repeat('x', 81), 3, 80},
    {"centre counts the plain text", "{Hi{", 7, 0, 0, 0, 0, 0, 0, 1, 0, 1, -1, -1,
     "\\e[3;39f\\e[0;37;40m\\e[0m\\e[1;33;40mHi\\e[0m\\e[0;37;40m\\e[0m", 3, 41},
    {"only exactly 1 centres", "ab", 7, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, "ab", 3, 9},
    {"new line after", "ok", 7, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1, -1, "\\e[3;7f\\e[0;37;40mok\\e[0m\r\n", 4, 1},
};

// Every table entry runs as its own test with a new fixture, so each gets a fresh socketpair and
// no bytes carry over from the case before.
class ShowTextBytes : public DisplayTest, public ::testing::WithParamInterface<Call> {};

TEST_P(ShowTextBytes, CallerReceivesExactly) {
    const Call& c = GetParam();
    OpenLine();
    door.ansiDetected = c.ansi;
    door.graphicsMode = c.graphics;
    // A position away from home shows whether a zero row or column really uses the tracked cursor:
    // two characters from 3,7 must end at 3,9.
    door.cursorRow = 3;
    door.cursorColumn = 7;
    // ShowText can rewrite its text argument for case conversion, so it gets a copy and the shared
    // table entry stays intact.
    std::string text = c.text;
    ShowText(text, c.fore, c.back, c.blink, c.beep, c.row, c.col, c.newline, c.centre, c.caseConv, c.codes);
    EXPECT_EQ(Received(), Esc(c.bytes));
    EXPECT_EQ(door.cursorRow, c.endRow);
    EXPECT_EQ(door.cursorColumn, c.endCol);
}

// gtest accepts only letters, digits and underscores in these names, so other characters become
// underscores: "centre 81: not centred" turns into "centre_81__not_centred". Case names must still
// differ after that replacement.
INSTANTIATE_TEST_SUITE_P(Calls, ShowTextBytes, ::testing::ValuesIn(kCalls), [](const ::testing::TestParamInfo<Call>& p) {
    std::string name;
    for (const char* q = p.param.name; *q; ++q) name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
    return name;
});

// Case conversion writes back into the string passed in, so the second call starts from the
// upper-case result of the first.
TEST_F(DisplayTest, CaseConversionChangesTheCallersText) {
    std::string text = "Hello World";
    ShowText(text, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(text, "HELLO WORLD");
    ShowText(text, 7, 0, 0, 0, 0, 0, 0, 0, -1, 0);
    EXPECT_EQ(text, "hello world");
    // Codes are interpreted in the output only; the text keeps them.
    text = "a^b^";
    ShowText(text, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(text, "a^b^");
}

TEST_F(DisplayTest, LocalModeSendsNothing) {
    OpenLine();
    // Must follow OpenLine, which sets localMode to 0. With the line open, silence comes from the
    // mode and not from a missing connection; the call also asks for a beep and a new line to
    // cover those bytes.
    door.localMode = 1;
    ShowText(std::string_view("quiet"), 7, 0, 0, 1, 2, 2, 1, 0, 0, 0);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(door.cursorRow, 3);
    EXPECT_EQ(door.cursorColumn, 1);
}

TEST_F(DisplayTest, LocalMirrorShowsTheColouredText) {
    OpenLine();
    door.localDisplay = -1;
    // Snapshot of the whole screen, compared below to show that nothing outside the text was
    // touched.
    const pc::CellArray before = pc::Screen().cells;
    ShowText(std::string_view("A^B^C"), 7, 1, 0, 1, 5, 10, 0, 0, 0, 1);
    EXPECT_EQ(Row(5).substr(9, 4), "ABC ");
    EXPECT_EQ(AttrAt(5, 10), 0x17);  // white on blue
    EXPECT_EQ(AttrAt(5, 11), 0x1C);  // light red on blue
    EXPECT_EQ(AttrAt(5, 12), 0x17);
    // Only those three cells changed: no bell or sequence left a glyph behind.
    pc::CellArray after = pc::Screen().cells;
    // Cells are stored row by row from index 0, so row 5, column 10 is 4 * 80 + 9 = 329. Putting
    // the three old cells back must make both screens equal.
    for (int i = 0; i < 3; ++i) after[4 * 80 + 9 + i] = before[4 * 80 + 9 + i];
    EXPECT_TRUE(after == before);
    // The BIOS colour must end as bright white on black, not as the text's own 0x17.
    EXPECT_EQ(pc::Screen().colour, 0x0F);
    EXPECT_EQ(pc::Screen().cursorRow, 5);
    EXPECT_EQ(pc::Screen().cursorCol, 13);

    // A blinking bright colour keeps its brightness on the local screen too.
    ShowText(std::string_view("x"), 12, 0, 1, 0, 6, 1, 0, 0, 0, 0);
    // 0x8C is the blink bit 0x80 plus colour 12. The ANSI form sends a bright sequence and then a
    // blinking one without a 1, so brightness has to survive the second.
    EXPECT_EQ(AttrAt(6, 1), 0x8C);
}

// Without ANSI no positioning sequence is available, so the local copy must take its place from
// the tracked cursor. The tildes take no room: ten visible characters from column 20 end at column
// 30.
TEST_F(DisplayTest, AsciiCallerLocalCopyAtTheTrackedCursor) {
    door.ansiDetected = 0;
    door.localDisplay = -1;
    door.cursorRow = 8;
    door.cursorColumn = 20;
    ShowText(std::string_view("plain ~text~"), 14, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(Row(8).substr(19, 11), "plain text ");
    EXPECT_EQ(door.cursorColumn, 30);
}

// Colour-code corners: markers that stand before no delimiter, doubled
// markers, a marker before an unpaired delimiter, and a dark span inside a
// blinking call. The bytes were worked out by hand from the marker-removal
// and span-scan rules.
struct CodeCase {
    const char* name;
    // A "*" before a paired delimiter selects the dark form, eight colours lower, so "^" gives 12
    // but "*^" gives 4; "%" makes the span blink.
    std::string text;
    int fore, blink;
    int16_t ansi;
    std::string bytes;  // with \e for ESC
    // Counts only what is shown: "50% *off* ^x^" prints eleven characters, so column 7 becomes 18.
    int16_t endCol;
};

// Every call starts at row 3, column 7, background 0, codes on.
const CodeCase kCodeCases[] = {
    {"markers before no delimiter stay text", "50% *off* ^x^", 7, 0, -1,
     "\\e[3;7f\\e[0;37;40m50% *off* \\e[0m\\e[1;31;40mx\\e[0m\\e[0;37;40m\\e[0m", 18},
    {"doubled percent: only the last one blinks the span", "%%^a^", 7, 0, -1,
     "\\e[3;7f\\e[0;37;40m%\\e[0m\\e[1;31;40m\\e[5;31;40ma\\e[0m\\e[0;37;40m\\e[0m", 9},
    {"marker and unpaired delimiter leave the plain text", "%@x", 7, 0, 0, "x", 8},
    {"dark span in a blinking bright call", "a*~b~", 14, 1, -1,
     "\\e[3;7f\\e[1;33;40m\\e[5;33;40ma\\e[0m\\e[0;34;40mb\\e[0m\\e[1;33;40m\\e[5;33;40m\\e[0m", 9},
};

class ColourCodeCorners : public DisplayTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ColourCodeCorners, CallerReceivesExactly) {
    const CodeCase& c = GetParam();
    OpenLine();
    door.ansiDetected = c.ansi;
    door.cursorRow = 3;
    door.cursorColumn = 7;
    std::string text = c.text;
    ShowText(text, c.fore, 0, c.blink, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(Received(), Esc(c.bytes));
    EXPECT_EQ(door.cursorRow, 3);
    EXPECT_EQ(door.cursorColumn, c.endCol);
    // Interpreting codes must leave the caller's string untouched, even where markers were dropped
    // from the output.
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Codes, ColourCodeCorners, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& p) {
                             std::string name;
                             for (const char* q = p.param.name; *q; ++q)
                                 name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                             return name;
                         });

// Control bytes in a text (a drop file's name, say) are characters on the
// local screen, with the text's colours and codes as usual; the caller still
// gets the text's bytes as they are.
TEST_F(DisplayTest, ControlBytesInATextShowAsGlyphsLocally) {
    OpenLine();
    door.localDisplay = -1;
    // If the local screen obeyed these bytes, the sequence would put "b" on row 24 and the form
    // feed would clear the screen.
    const std::string text = Esc("a\\e[24;1Hb\r\n\b\a\t\f^c^");
    ShowText(std::string_view(text), 7, 0, 0, 0, 5, 1, 0, 0, 0, 1);
    // Only the two "^" delimiters disappear. The remaining 16 bytes each fill one cell, which puts
    // the coloured "c" in column 16.
    const std::string shown = Esc("a\\e[24;1Hb\r\n\b\a\t\fc");
    EXPECT_EQ(Row(5).substr(0, shown.size() + 1), shown + " ");
    EXPECT_EQ(AttrAt(5, 1), 0x07);
    EXPECT_EQ(AttrAt(5, static_cast<int>(shown.size())), 0x0C);  // the code still colours
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(pc::Screen().cursorRow, 5);
    // A search, not an exact match, because colour and position sequences surround the text in the
    // caller's stream.
    EXPECT_NE(Received().find("a\x1b[24;1Hb\r\n\b\a\t\f"), std::string::npos);
}

}  // namespace
