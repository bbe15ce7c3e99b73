/*
 * Feeds hand-written CHAIN.TXT and GTUSER.BBS files to their readers and checks what lands in the
 * global door state. Both readers take no arguments: they find the file through door.dropFilePath
 * and leave their results in door, with the board name in TheDropImage(). So the path must be set
 * before a reader runs, and state from an earlier read has to be cleared when it could hide a
 * missing assignment. Failures surface as a thrown ProgramEnd plus an entry in the error log, and
 * the tests check both.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/chain_txt_reader.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/gtuser_bbs_reader.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

std::vector<std::string> SampleChain() {
    return {
        "117",                // 1
        "JQP",                // 2
        "JOHN Q PUBLIC",      // 3
        "",                   // 4
        "35",                 // 5
        "M",                  // 6
        "0",                  // 7
        "07/03/93",           // 8
        "80",                 // 9
        "24",                 // 10
        "20",                 // 11
        "0",                  // 12
        "0",                  // 13
        "1",                  // 14
        "1",                  // 15
        "2700",               // 16
        "C:\\BBS\\",          // 17
        "C:\\BBS\\DATA\\",    // 18
        "CALLER.LOG",         // 19
        "2400",               // 20
        "2",                  // 21
        "THE RATIO BOARD",    // 22
        "JANE SYSOP",         // 23
        "50400",              // 24
        "905",                // 25
        "300",                // 26
        "5",                  // 27
        "4500",               // 28
        "9",                  // 29
        "EXTRA",              // 30: not read
    };
}

class Chain : public LineDropFixture {
protected:
    void Read(const std::vector<std::string>& lines) { ReadLines("CHAIN.TXT", lines, ReadChainTxt); }
};

TEST_F(Chain, UsedLinesLandInTheirFields) {
    Read(SampleChain());
    EXPECT_EQ(door.dropFileType, 5);
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.alias, "JQP");
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.lastCallDate, "07/03/93");
    EXPECT_EQ(door.pageLength, 24);
    EXPECT_EQ(door.securityLevel, 20);
    // Flags use -1 for on and 0 for off, so a comparison with 1 or true would fail here.
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.minutesAtEntry, 45);
    EXPECT_EQ(door.baudLine, "2400");
    EXPECT_EQ(door.connectSpeed, "2400");
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(TheDropImage().bbsName, "THE RATIO BOARD");
    EXPECT_EQ(door.logonSeconds, 50400);
    EXPECT_EQ(door.minutesUsed, 15);
    EXPECT_EQ(door.totalUploadK, 300);
    EXPECT_EQ(door.totalUploads, 5);
    EXPECT_EQ(door.totalDownloadK, 4500);
    EXPECT_EQ(door.totalDownloads, 9);
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_EQ(door.nodeNumber, 1);
    EXPECT_EQ(door.logonTime, "");
    EXPECT_EQ(door.logonMinute, 0);
    // Lines the format has but the door does not use leave no trace.
    EXPECT_EQ(door.sysopName, "");
    EXPECT_EQ(door.mainDirectory, "");
}

TEST_F(Chain, SecondsSpeedAndAnsiConversions) {
    struct Case {
        const char* line14;
        const char* line16;
        const char* line20;
        const char* line25;
        int16_t graphics;
        int16_t minutesLeft;
        const char* speed;
        int16_t minutesUsed;
    } cases[] = {
        {"1", "3599", "2400", "59", -1, 59, "2400", 0},
        {"0", "3600", "KB", "60", 0, 60, "LOCAL", 1},
        {"", "3659.5", "9600 KB", "119", 0, 61, "LOCAL", 1},
        {"10", "-90", "14400", "", -1, -1, "14400", 0},
        {"2", "", "kb", "99999999999", 0, 0, "kb", INT16_MIN},
        {"1", "3000000", "2400", "1966020", -1, INT16_MIN, "2400", 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line16);
        auto lines = SampleChain();
        lines[13] = c.line14;
        lines[14] = "0";  // line 15 says remote: it does not decide anything
        lines[15] = c.line16;
        lines[19] = c.line20;
        lines[24] = c.line25;
        Read(lines);
        EXPECT_EQ(door.graphicsMode, c.graphics);
        EXPECT_EQ(door.minutesAtEntry, c.minutesLeft);
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.baudLine, c.line20);
        EXPECT_EQ(door.minutesUsed, c.minutesUsed);
    }
}

// A file that ends early is no error: the absent lines read as empty text or 0. Only a file that
// cannot be opened ends the program.
TEST_F(Chain, ShortOrMissingFile) {
    Read({"117", "JQP"});
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.fullName, "");
    EXPECT_EQ(door.securityLevel, 0);
    EXPECT_EQ(door.connectSpeed, "");

    // Clears what the short file left behind, so the second half starts from a fresh state with
    // only the path set.
    ResetDoorContext();
    door.dropFilePath = dir_.File("GONE.TXT");
    EXPECT_THROW(ReadChainTxt(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  53  in Line 130  ON "), std::string::npos) << ErrorLog();
}

// The clock stands at 14:07.
class GtUser : public LineDropFixture {
protected:
    // The reset keeps one case's fields from passing for the next one's. Port and node are set
    // after it and before the reader, so a test can see that the reader leaves them alone. When
    // the reader throws, the file, the path and the fields already set stay in place, which the
    // tests of bad lines rely on.
    void Read(const std::string& line) {
        ResetDoorContext();
        door.comPort = 2;  // start-up took port and node from the configuration file
        door.nodeNumber = 4;
        dir_.Write("GTUSER.BBS", line + "\r\n");
        door.dropFilePath = dir_.File("GTUSER.BBS");
        ReadGtUserBbs();
    }
};

TEST_F(GtUser, ItemsOfTheLine) {
    Read("A JOHN PUBLIC 19200,2400 ANSI 03-04-24 60 45 X 13:57");
    EXPECT_EQ(door.dropFileType, 9);
    EXPECT_EQ(door.securityLevel, 52);
    EXPECT_EQ(door.firstName, "JOHN");
    EXPECT_EQ(door.lastName, "PUBLIC");
    EXPECT_EQ(door.fullName, "JOHN PUBLIC");
    EXPECT_EQ(door.portSpeed, "19200");
    EXPECT_EQ(door.connectSpeed, "2400");
    EXPECT_EQ(door.localMode, 0);
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.lastCallDate, "03-04-24");
    EXPECT_EQ(door.logonTime, "13:57");
    // 13 * 60 + 57 = 837 minutes since midnight; the clock's 14:07 is 847, hence the ten minutes
    // taken off below.
    EXPECT_EQ(door.logonMinute, 837);
    EXPECT_EQ(door.minutesAtEntry, 35);  // the smaller limit, less ten minutes on
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.nodeNumber, 4);
}

// Letters and digits count downwards: "A" to "Z" give 52 to 27, "a" to "z" 26 to 1, and "0" to "9"
// 62 to 53. Other characters give 63. The "X" after the code must have no effect.
TEST_F(GtUser, LevelCodeIsTheFirstCharacter) {
    struct Case {
        const char* code;
        int32_t level;
    } cases[] = {
        {"A", 52}, {"Z", 27}, {"a", 26}, {"z", 1}, {"0", 62}, {"9", 53}, {"!", 63}, {"~", 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Read(std::string(c.code) + "X JOHN PUBLIC 2400 ANSI 03-04-24 60 45 X 13:57");
        EXPECT_EQ(door.securityLevel, c.level);
    }
}

// A comma splits the port speed from the connect speed; without one the port speed stays empty.
// "ANSI" counts only in capitals. The minutes are the smaller limit less the time since logon,
// with no correction for midnight: a logon at 00:00 gives 45 - 847 = -802, and one at 14:37 gives
// 45 + 30 = 75.
TEST_F(GtUser, SpeedTerminalLimitsAndLogonTime) {
    struct Case {
        const char* line;
        const char* port;
        const char* speed;
        int16_t local;
        int16_t graphics;
        int16_t minutes;
    } cases[] = {
        {"a JOHN ; 2400 TTY 03-04-24 60 45 X 13:57", "", "2400", 0, 0, 35},
        {"a JOHN ; LOCAL ansi 03-04-24 45 60 X 13:57", "", "LOCAL", 1, 0, 35},
        {"a JOHN ; 38400,LOCAL ANSI 03-04-24 30 30 X 13:57", "38400", "LOCAL", 1, -1, 20},
        {"a JOHN ; 2400 ANSI 03-04-24 60 45 X 14:37", "", "2400", 0, -1, 75},  // "later": adds
        {"a JOHN ; 2400 ANSI 03-04-24 60 45 X 00:00", "", "2400", 0, -1, -802},
        {"a JOHN ; ,2400 ANSI 03-04-24 60 45 X 13:57", "", "2400", 0, -1, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Read(c.line);
        EXPECT_EQ(door.portSpeed, c.port);
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.localMode, c.local);
        EXPECT_EQ(door.graphicsMode, c.graphics);
        EXPECT_EQ(door.minutesAtEntry, c.minutes);
        EXPECT_EQ(door.fullName, "JOHN  ");  // ";" is no last name: one blank
    }
}

// The seventh blank is looked for from the second character after the
// sixth, so one extra blank before the limits still cuts the line right.
TEST_F(GtUser, DoubledBlankBeforeTheLimits) {
    // The search skips the second of the two blanks and finds the one after "60", so the limit is
    // read with a leading blank and still counts as 60.
    Read("A JOHN PUBLIC 2400 ANSI 03-04-24  60 45 X 13:57");
    EXPECT_EQ(door.lastCallDate, "03-04-24");
    EXPECT_EQ(door.minutesAtEntry, 35);
}

TEST_F(GtUser, LineWithoutEightBlanksEndsWithIllegalFunctionCall) {
    const char* bad[] = {
        "",
        "     ",
        "A JOHN PUBLIC 2400 ANSI 03-04-24 60 13:57",  // seven blanks
        "A JOHN PUBLIC 2400 ANSI 03-04-24 6",
        "A",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // Removes the log of the previous case; otherwise its entry would satisfy the check below
        // even if this line logged nothing.
        std::remove("JAMBEX.ERR");
        EXPECT_THROW(Read(line), ProgramEnd);
        // The type is set before the line is cut up, so it holds even when the read fails.
        EXPECT_EQ(door.dropFileType, 9);
        EXPECT_NE(ErrorLog().find("ERROR #  5  in Line 45  ON "), std::string::npos) << ErrorLog();
    }

    std::remove("JAMBEX.ERR");
    dir_.Write("GTUSER.BBS", "");  // no line at all
    // Calls the reader directly because Read would write a line into the file; the path is still
    // the one the last Read set.
    EXPECT_THROW(ReadGtUserBbs(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  5  in Line 45  ON "), std::string::npos) << ErrorLog();
}

TEST_F(GtUser, MissingFileIsReportedUnderLocation45) {
    // Sets the path by hand, since Read would create the file. Error 53 for the missing file
    // shares its location with error 5 for a bad line, so only the error number tells them apart.
    door.dropFilePath = dir_.File("GTUSER.BBS");
    EXPECT_THROW(ReadGtUserBbs(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  53  in Line 45  ON "), std::string::npos) << ErrorLog();
}

}  // namespace
