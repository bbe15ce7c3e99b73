/*
 * Checks the reader and the writer of an 18-line drop file against each other. The reader fills
 * the global door record and the image behind TheDropImage(); the writer turns that state back
 * into text, which the tests compare with the whole expected file. A test that changes door
 * between the two calls shows which lines follow the live values and which come back as read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/tribbs_sys_reader.h"
#include "dropfiles/tribbs_sys_writer.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

const char* kName = "TRIBBS.SYS";

std::vector<std::string> SampleTriBbs() {
    return {
        "117",              // 1
        "JOHN Q PUBLIC",    // 2
        "SECRET",           // 3
        "20",               // 4
        "N",                // 5
        "Y",                // 6
        "45",               // 7
        "217-555-0100",     // 8
        "SPRINGFIELD, IL",  // 9
        "01-15-70",         // 10
        "3",                // 11
        "2",                // 12
        "2400",             // 13
        "19200",            // 14
        "Y",                // 15
        "Y",                // 16
        "THE RATIO BOARD",  // 17
        "JANE SYSOP",       // 18
    };
}

class TriBbs : public LineDropFixture {
protected:
    void Read(const std::vector<std::string>& lines) {
        ReadLines(kName, lines, ReadTriBbsSys);
    }
    std::string RoundTrip(const std::vector<std::string>& lines) {
        // The qualification is needed because this one-argument RoundTrip hides the inherited one
        // of the same name.
        return LineDropFixture::RoundTrip(kName, lines, ReadTriBbsSys, WriteTriBbsSys);
    }
};

TEST_F(TriBbs, EveryLineLandsInItsField) {
    door.sysopName = "FROM CONFIG";
    dir_.Write(kName, Join(SampleTriBbs()));
    door.dropFilePath = dir_.File(kName);
    ReadTriBbsSys();
    EXPECT_EQ(door.dropFileType, 10);
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.firstName, "JOHN");
    EXPECT_EQ(door.password, "SECRET");
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.expertMode, "N");
    EXPECT_EQ(door.ansiDetected, -1);
    EXPECT_EQ(door.graphicsMode, 0);  // the switch is not a colour choice
    EXPECT_EQ(door.minutesAtEntry, 45);
    EXPECT_EQ(door.homePhone, "217-555-0100");
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(door.birthDate, "01-15-70");
    EXPECT_EQ(door.nodeNumber, 3);
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.connectSpeed, "2400");
    EXPECT_EQ(door.portSpeed, "19200");
    EXPECT_EQ(TheDropImage().triBbs.rtsCtsText, "Y");
    EXPECT_EQ(door.errorCorrected, -1);
    EXPECT_EQ(TheDropImage().bbsName, "THE RATIO BOARD");
    EXPECT_EQ(door.sysopName, "JANE SYSOP");
    EXPECT_EQ(door.localDisplay, -1);
    // None of the 18 lines supplies the values from here on. The minute counts from midnight: 14 *
    // 60 + 7 = 847.
    EXPECT_EQ(door.logonTime, "14:07");
    EXPECT_EQ(door.logonMinute, 847);
    EXPECT_EQ(door.timesOn, 1);
    EXPECT_EQ(door.lastCallDate, "01-01-80");
}

TEST_F(TriBbs, OnlyTheSwitchesAndTheSysopNameAreTrimmed) {
    auto lines = SampleTriBbs();
    lines[1] = " JOHN Q PUBLIC ";
    lines[2] = "SECRET ";
    lines[4] = " N ";
    lines[5] = " Y ";
    lines[15] = "Y  ";
    lines[16] = "  THE RATIO BOARD";
    lines[17] = "  JANE SYSOP  ";
    lines[0] = "  117 ";
    lines[3] = " 20";
    Read(lines);
    EXPECT_EQ(door.fullName, " JOHN Q PUBLIC ");
    EXPECT_EQ(door.firstName, "");  // the name starts with its blank
    EXPECT_EQ(door.password, "SECRET ");
    EXPECT_EQ(door.expertMode, "N");
    EXPECT_EQ(door.ansiDetected, -1);
    EXPECT_EQ(door.errorCorrected, -1);
    EXPECT_EQ(TheDropImage().bbsName, "  THE RATIO BOARD");
    EXPECT_EQ(door.sysopName, "JANE SYSOP");
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.securityLevel, 20);

    auto expected = lines;
    expected[0] = "117";
    expected[3] = "20";
    expected[4] = "N";
    expected[5] = "Y";
    expected[15] = "Y";
    expected[17] = "JANE SYSOP";
    door.minutesLeft = door.minutesAtEntry;
    WriteTriBbsSys();
    EXPECT_EQ(dir_.Read(kName), Join(expected));
}

TEST_F(TriBbs, SpeedLinesAndSwitches) {
    struct Case {
        const char* line2;
        const char* line6;
        const char* line13;
        const char* line14;
        const char* line16;
        const char* first;
        int16_t ansi;
        const char* speed;
        const char* port;
        int16_t corrected;
        const char* written6;
        const char* written14;
        const char* written16;
    } cases[] = {
        {"JOHN Q PUBLIC", "Y", "0", "0", "Y", "JOHN", -1, "LOCAL", "LOCAL", -1, "Y", "0", "Y"},
        {"JOHN", "N", "0", "19200", "N", "", 0, "LOCAL", "19200", 0, "N", "19200", "N"},
        {"JOHN Q", "y", "0 ", "0", "y", "JOHN", 0, "0 ", "0 ", 0, "N", "0 ", "N"},
        {"JOHN Q", "YES", "2400", "0", "", "JOHN", 0, "2400", "2400", 0, "N", "2400", "N"},
        {"JOHN Q", "", "", "", "Y", "JOHN", 0, "", "", -1, "N", "", "Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line13) + "/" + c.line14);
        auto lines = SampleTriBbs();
        lines[1] = c.line2;
        lines[5] = c.line6;
        lines[12] = c.line13;
        lines[13] = c.line14;
        lines[15] = c.line16;
        auto expected = lines;
        expected[5] = c.written6;
        expected[13] = c.written14;
        expected[15] = c.written16;
        EXPECT_EQ(RoundTrip(lines), Join(expected));
        EXPECT_EQ(door.firstName, c.first);
        EXPECT_EQ(door.ansiDetected, c.ansi);
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.portSpeed, c.port);
        EXPECT_EQ(door.errorCorrected, c.corrected);
    }
}

TEST_F(TriBbs, UnchangedCallComesBackAsRead) {
    EXPECT_EQ(RoundTrip(SampleTriBbs()), Join(SampleTriBbs()));

    auto read = SampleTriBbs();
    read[10] = "70000";  // node too large: back as read
    read.resize(12);     // short file: always 18 lines back
    auto expected = read;
    for (const char* tail : {"", "", "", "N", "", ""}) expected.push_back(tail);
    EXPECT_EQ(RoundTrip(read), Join(expected));
}

TEST_F(TriBbs, ChangedLevelMinutesAndAnsiProbeLandInTheirLines) {
    auto lines = SampleTriBbs();
    lines[5] = "N";
    Read(lines);
    // Level, minutes and the ANSI flag are changed after the read, so the writer has to take them
    // from door and not from the lines it read.
    door.securityLevel = 10;
    door.minutesLeft = 42;
    door.ansiDetected = -1;  // start-up's probe found an ANSI terminal
    WriteTriBbsSys();
    auto expected = lines;
    expected[3] = "10";
    expected[5] = "Y";
    expected[6] = "42";
    EXPECT_EQ(dir_.Read(kName), Join(expected));
}

TEST_F(TriBbs, FailuresAreReportedUnderTheirLocations) {
    door.dropFilePath = dir_.File(kName);
    // Nothing has written the file yet in this test, so the read itself must end the program.
    EXPECT_THROW(ReadTriBbsSys(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  53  in Line 73  ON "), std::string::npos) << ErrorLog();

    // A complete read comes first, so that the write below fails on its path alone: the directory
    // GONE is never created.
    Read(SampleTriBbs());
    door.dropFilePath = dir_.File("GONE/TRIBBS.SYS");
    EXPECT_THROW(WriteTriBbsSys(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  76  in Line 9950  ON "), std::string::npos) << ErrorLog();
}

}  // namespace
