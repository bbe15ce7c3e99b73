// The sysop's status and help lines on rows 24 and 25 of the local screen,
// read back cell by cell; the time fields come from a fake clock.
#include "terminal/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "core/door_context.h"
#include "display_fixture.h"
#include "screen/video_screen.h"
#include "terminal/clreol.h"
#include "terminal/display.h"
#include "terminal/screen_control.h"

namespace {

using display_test::DisplayTest;

class StatusLineTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // The clock stands at 09:05:09.
        door.localDisplay = -1;
        door.localMode = 0;
        door.nodeNumber = 5;
        door.connectSpeed = "14400";
        door.errorCorrected = -1;
        door.fullName = "JOHN DOE";
        door.programName = "Postrix";
        door.programVersion = " v1.2";
        // At the clock's 09:05 these give 545 - 520 = 25 minutes used since logon and 60 - (545 -
        // 540) = 55 minutes left, the two numbers the rows show at column 71.
        door.doorStartMinute = 9 * 60;
        door.logonMinute = 8 * 60 + 40;
        door.minutesAtEntry = 60;
        door.dropFileType = 1;
        door.sysopNextFlag = "X";
        door.logonTime = "08:40";
        door.ansiDetected = -1;
        door.lastCallDate = "12-20-26";
        door.securityLevel = 20;
        door.timesOn = 7;
        door.totalUploads = 3;
        door.totalDownloads = 14;
        door.cursorRow = 7;
        door.cursorColumn = 12;
        // Starts as set, so a test can see StatusLine clear it. A test that wants the help lines
        // must zero it first, because SysopHelp toggles.
        door.helpLineShown = 1;
    }

    // Both ends count and columns start at 1. A range with from above to checks no cell and
    // passes.
    static bool AttrRun(int row, int from, int to, uint8_t attr) {
        for (int c = from; c <= to; ++c)
            if (AttrAt(row, c) != attr) return false;
        return true;
    }

    // Drawing rows 24 and 25 must not disturb the door's own output: the print region has to be
    // rows 1 to 23 again, with the cursor at the row and column that SetUp put in door. Otherwise
    // the next text would land in the wrong place.
    static void ExpectDoorStateBack() {
        const pc::TextScreen& s = pc::Screen();
        EXPECT_EQ(s.printTop, 1);
        EXPECT_EQ(s.printBottom, 23);
        EXPECT_EQ(s.colour, 0x0F);
        EXPECT_EQ(s.cursorRow, 7);
        EXPECT_EQ(s.cursorCol, 12);
        EXPECT_TRUE(s.cursorVisible);
    }
};

TEST_F(StatusLineTest, EveryFieldInItsColumn) {
    StatusLine();
    EXPECT_EQ(door.minutesUsed, 25);
    EXPECT_EQ(door.minutesLeft, 55);
    // Minutes are right-aligned to end in column 73, so 25 carries a leading blank. The flag takes
    // column 74 and the logon time follows directly at 75.
    EXPECT_EQ(Row(24), Line({{1, "5 (14400E) JOHN DOE"}, {33, "Postrix v1.2"}, {71, " 25"}, {74, "X08:40"}}));
    EXPECT_EQ(Row(25), Line({{1, "G (12-20-26)  Sec(0)=20"},
                             {27, "Times On= 7   Up:Dn=3:14"},
                             {60, "HOME=Help"},
                             {71, " 55"},
                             {75, "09:05"}}));
    EXPECT_TRUE(AttrRun(24, 1, 2, 0x4E));   // node: yellow on red
    EXPECT_TRUE(AttrRun(24, 3, 73, 0x70));  // black on white
    // 0xF0 is the 0x70 of its neighbours with the blink bit 0x80 added.
    EXPECT_EQ(AttrAt(24, 74), 0xF0);        // next-action flag blinks
    EXPECT_TRUE(AttrRun(24, 75, 80, 0x70));
    EXPECT_TRUE(AttrRun(25, 1, 80, 0x70));
    EXPECT_EQ(door.helpLineShown, 0);
    ExpectDoorStateBack();
}

TEST_F(StatusLineTest, ContextsChangeTheirFields) {
    struct Case {
        const char* name;
        void (*set)();
        int row;
        std::string expected;
    };
    // The title stands at column 33 until the name needs the room: 40 letters end in column 51 and
    // move it to 54. Times on gets a comma from 1,000 up and a single digit gets a blank on both
    // sides, so Up:Dn has no fixed column, while HOME=Help stays at 60.
    const Case cases[] = {
        {"node 12", [] { door.nodeNumber = 12; }, 24,
         Line({{1, "12(14400E) JOHN DOE"}, {33, "Postrix v1.2"}, {71, " 25"}, {74, "X08:40"}})},
        {"no E on a local call", [] { door.localMode = 1; }, 24,
         Line({{1, "5 (14400) JOHN DOE"}, {33, "Postrix v1.2"}, {71, " 25"}, {74, "X08:40"}})},
        {"long name pushes the title", [] { door.fullName = std::string(40, 'N'); }, 24,
         Line({{1, "5 (14400E) " + std::string(40, 'N')}, {54, "Postrix v1.2"}, {71, " 25"}, {74, "X08:40"}})},
        {"drop-file type 3 shows no flag", [] { door.dropFileType = 3; }, 24,
         Line({{1, "5 (14400E) JOHN DOE"}, {33, "Postrix v1.2"}, {71, " 25"}, {75, "08:40"}})},
        {"four-digit minutes from column 70",
         [] {
             // 545 + 1440 - 1200 = 785, or 13:05, which is later than the clock. The count
             // therefore has to add a day: 545 + 1440 - 785 = 1200. The fourth digit goes into
             // column 70, so the number still ends in column 73.
             door.logonMinute = 9 * 60 + 5 + 1440 - 1200;  // logged on 1200 minutes ago, yesterday
             door.minutesAtEntry = 2000;
         },
         24, Line({{1, "5 (14400E) JOHN DOE"}, {33, "Postrix v1.2"}, {70, "1200"}, {74, "X08:40"}})},
        {"ASCII caller", [] { door.ansiDetected = 0; }, 25,
         Line({{1, "A (12-20-26)  Sec(0)=20"}, {27, "Times On= 7   Up:Dn=3:14"}, {60, "HOME=Help"}, {71, " 55"}, {75, "09:05"}})},
        {"times on 12345", [] { door.timesOn = 12345; }, 25,
         Line({{1, "G (12-20-26)  Sec(0)=20"}, {27, "Times On=12,345  Up:Dn=3:14"}, {60, "HOME=Help"}, {71, " 55"}, {75, "09:05"}})},
        {"times on 1234", [] { door.timesOn = 1234; }, 25,
         Line({{1, "G (12-20-26)  Sec(0)=20"}, {27, "Times On=1,234  Up:Dn=3:14"}, {60, "HOME=Help"}, {71, " 55"}, {75, "09:05"}})},
        {"times on 123 and 42", [] { door.timesOn = 42; door.totalUploads = 123; }, 25,
         Line({{1, "G (12-20-26)  Sec(0)=20"}, {27, "Times On=42  Up:Dn=123:14"}, {60, "HOME=Help"}, {71, " 55"}, {75, "09:05"}})},
        {"minutes left 1995", [] { door.minutesAtEntry = 2000; }, 25,
         Line({{1, "G (12-20-26)  Sec(0)=20"}, {27, "Times On= 7   Up:Dn=3:14"}, {60, "HOME=Help"}, {70, "1995"}, {75, "09:05"}})},
    };
    for (const Case& c : cases) {
        // Puts the fields back, so that a change made by one case, such as the long name, does not
        // reach the next.
        SetUp();
        c.set();
        StatusLine();
        EXPECT_EQ(Row(c.row), c.expected) << c.name;
    }
}

TEST_F(StatusLineTest, ClockMovesTheTimeFields) {
    StatusLine();
    // The clock now reads 09:57, which gives 597 - 520 = 77 used and 60 - 57 = 3 left. substr
    // counts from 0, so 70 below is column 71.
    clock.Advance(std::chrono::minutes(52));
    StatusLine();
    EXPECT_EQ(Row(24).substr(70, 3), " 77");
    EXPECT_EQ(Row(25).substr(70, 10), "  3 09:57 ");
}

TEST_F(StatusLineTest, WithoutLocalDisplayOnlyTheTimeIsKept) {
    door.localDisplay = 0;
    // Zeroed first, so the 55 below can only come from this call.
    door.minutesLeft = 0;
    const pc::CellArray before = pc::Screen().cells;
    StatusLine();
    EXPECT_EQ(door.minutesLeft, 55);
    EXPECT_TRUE(pc::Screen().cells == before);

    // The flag toggles even when nothing is drawn, so it does not prove that help text is on the
    // screen.
    door.helpLineShown = 0;
    SysopHelp();
    EXPECT_EQ(door.helpLineShown, 1);
    SysopHelp();
    EXPECT_EQ(door.helpLineShown, 0);
    EXPECT_TRUE(pc::Screen().cells == before);
}

TEST_F(StatusLineTest, HelpLinesByDropFileTypeAndTheirSwitches) {
    // The blanks inside the brackets are columns 12, 24 and 47. The cases lay a letter over each:
    // Y for a switch at -1, N for 0.
    const std::string keys = "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
    struct Case {
        int16_t type, printer, page, alarm;
        std::string row24, row25;
    };
    // Codes \x18 to \x1b are the up, down, right and left arrows of the PC character set. Type 3
    // has its own row 24 without the ALT keys.
    const Case cases[] = {
        {1, -1, 0, -1,
         Line({{1, "5 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"}}),
         Line({{1, keys}, {12, "Y"}, {24, "N"}, {47, "Y"}})},
        {2, 0, -1, 0,
         Line({{1, "5 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"}}),
         Line({{1, keys}, {12, "N"}, {24, "Y"}, {47, "N"}})},
        {3, 0, 0, 0,
         Line({{1, "5  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level "}}),
         Line({{1, keys}, {12, "N"}, {24, "N"}, {47, "N"}})},
    };
    for (const Case& c : cases) {
        SetUp();
        door.dropFileType = c.type;
        door.printerOn = c.printer;
        door.pageBell = c.page;
        door.callerAlarm = c.alarm;
        door.helpLineShown = 0;
        SysopHelp();
        EXPECT_EQ(door.helpLineShown, 1);
        EXPECT_EQ(Row(24), c.row24) << c.type;
        EXPECT_EQ(Row(25), c.row25) << c.type;
        EXPECT_TRUE(AttrRun(24, 1, 2, 0x4E));
        EXPECT_TRUE(AttrRun(24, 3, 80, 0x70));
        EXPECT_TRUE(AttrRun(25, 1, 80, 0x70));
        ExpectDoorStateBack();
    }
    // Home again: the status comes back.
    SysopHelp();
    // The last case left the help lines shown, so this call toggles the other way.
    EXPECT_EQ(door.helpLineShown, 0);
    EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
}

TEST_F(StatusLineTest, OutputInTheDoorRegionNeverScrollsTheStatusLines) {
    OpenLine();
    ClearScreen(0);
    const std::string row24 = Row(24), row25 = Row(25);
    for (int i = 0; i < 40; ++i) ShowText(std::string_view("line " + std::to_string(i)), 7, 0, 0, 0, 0, 1, 1, 0, 0, 0);
    // Text from row 23 fills 80 + 80 + 40 columns and scrolls the region twice, ending on rows 21
    // to 23; five line ends then lift it to 16 to 18. The view points into a temporary string,
    // which lives until the call returns.
    ShowText(std::string_view(std::string(200, '#')), 7, 0, 0, 0, 23, 1, 0, 0, 0, 0);  // wraps locally
    NewLines(5);
    ClearToEol(23, 1, 0);
    EXPECT_EQ(Row(24), row24);
    EXPECT_EQ(Row(25), row25);
    // The 200 characters took three rows, then five line ends moved them up.
    EXPECT_EQ(Row(16), std::string(80, '#'));
    EXPECT_EQ(Row(17), std::string(80, '#'));
    EXPECT_EQ(Row(18), Line({{1, std::string(40, '#')}}));
}

}  // namespace
