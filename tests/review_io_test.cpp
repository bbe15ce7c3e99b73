// Colour-code corners of the output engine: markers that stand before no
// delimiter, doubled markers, a marker before an unpaired delimiter, and a
// dark span inside a blinking call. The bytes were worked out by hand from
// the marker-removal and span-scan rules.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "display_fixture.h"
#include "core/door_context.h"
#include "terminal/display.h"

namespace {

using display_test::DisplayTest;
using display_test::Esc;

struct CodeCase {
    const char* name;
    std::string text;
    int fore, blink;
    int16_t ansi;
    std::string bytes;  // with \e for ESC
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
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Review, ColourCodeCorners, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& p) {
                             std::string name;
                             for (const char* q = p.param.name; *q; ++q)
                                 name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                             return name;
                         });

}  // namespace
