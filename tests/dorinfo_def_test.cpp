/*
 * Checks how a DORINFOx.DEF file is read into the shared `door` context and the drop image, and
 * how it is written back. Each test writes lines to a temporary file, lets the reader fill the
 * context, and then checks fields or the text the writer produces from them. The file's name is
 * input as well, since the node number is taken from it. Errors are expected as a thrown
 * `ProgramEnd` plus an entry in the error log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/dorinfo_def_reader.h"
#include "dropfiles/dorinfo_def_writer.h"
#include "dropfiles/drop_image.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

std::vector<std::string> SampleDorInfo() {
    return {
        "THE RATIO BOARD",   // 1
        "JANE",              // 2
        "SYSOP",             // 3
        "COM2",              // 4
        "2400 BAUD,N,8,1",   // 5
        "0",                 // 6
        "JOHN",              // 7
        "PUBLIC",            // 8
        "SPRINGFIELD, IL",   // 9
        "1",                 // 10
        " 20",               // 11
        " 45",               // 12
    };
}

class DorInfo : public LineDropFixture {
protected:
    // The default name gives node 1; a test that needs another node passes its own name.
    void Read(const std::vector<std::string>& lines, const std::string& name = "DORINFO1.DEF") {
        ReadLines(name, lines, ReadDorInfoDef);
    }
    std::string RoundTrip(const std::vector<std::string>& lines) {
        // The qualifier is needed: this one-argument `RoundTrip` hides the base version, and an
        // unqualified call would not compile.
        return LineDropFixture::RoundTrip("DORINFO1.DEF", lines, ReadDorInfoDef, WriteDorInfoDef);
    }
};

TEST_F(DorInfo, EveryLineLandsInItsField) {
    auto lines = SampleDorInfo();
    lines.push_back("-1");
    Read(lines);
    EXPECT_EQ(door.dropFileType, 6);
    EXPECT_EQ(TheDropImage().bbsName, "THE RATIO BOARD");
    EXPECT_EQ(TheDropImage().dorInfo.sysopFirst, "JANE");
    EXPECT_EQ(TheDropImage().dorInfo.sysopLast, "SYSOP");
    EXPECT_EQ(door.comPortText, "COM2");
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.localMode, 0);
    EXPECT_EQ(door.baudLine, "2400 BAUD,N,8,1");
    EXPECT_EQ(door.connectSpeed, "2400");
    EXPECT_EQ(door.portSpeed, "2400");
    EXPECT_EQ(door.recordLockingText, "0");
    EXPECT_EQ(door.firstName, "JOHN");
    EXPECT_EQ(door.lastName, "PUBLIC");
    EXPECT_EQ(door.fullName, "JOHN PUBLIC");
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(door.graphicsText, "1");
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.minutesAtEntry, 45);
    EXPECT_EQ(TheDropImage().dorInfo.line13, "-1");
    EXPECT_EQ(door.nodeNumber, 1);
    // None of the lines supplies the values from here on, so the reader sets them: display on, one
    // call, a fixed last-call date and the time of reading as logon time.
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_EQ(door.logonTime, "14:07");
    EXPECT_EQ(door.logonMinute, 847);
    EXPECT_EQ(door.timesOn, 1);
    EXPECT_EQ(door.lastCallDate, "01-01-80");
}

// A digit from 1 to 9 before the extension is the node. "A" and "0" fall back to node 1, and the
// letter case of the name doesn't matter.
TEST_F(DorInfo, NodeNumberComesFromTheFileName) {
    struct Case {
        const char* name;
        int16_t node;
    } cases[] = {
        {"DORINFO1.DEF", 1}, {"DORINFO3.DEF", 3}, {"DORINFO9.DEF", 9},
        {"DORINFOA.DEF", 1}, {"DORINFO0.DEF", 1}, {"dorinfo7.def", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(SampleDorInfo(), c.name);
        EXPECT_EQ(door.nodeNumber, c.node);
    }
}

// The port test comes after the speed line, so a local port overrides it.
TEST_F(DorInfo, PortAndSpeedLinesDecideTheCall) {
    struct Case {
        const char* line4;
        const char* line5;
        int16_t port;
        int16_t local;
        const char* speed;
        const char* written4;
    } cases[] = {
        {"COM0", "2400 BAUD", 1, 1, "LOCAL", "COM0"},
        {"COM1", "2400 BAUD", 1, 0, "2400", "COM1"},
        {"COM3", "9600 BAUD", 3, 0, "9600", "COM3"},
        {"COM4", "19200 BAUD", 4, 0, "19200", "COM4"},
        {"COM7", "2400 BAUD", 1, 0, "2400", "COM7"},
        {"COM2:", "2400 BAUD", 1, 0, "2400", "COM2:"},
        {"COM2", "2400", 2, 0, "", "COM2"},   // no blank: speed not given
        {"COM0", "2400", 1, 1, "LOCAL", "COM0"},
        {"", "", 1, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line4) + "/" + c.line5);
        auto lines = SampleDorInfo();
        lines[3] = c.line4;
        lines[4] = c.line5;
        auto expected = lines;
        expected[3] = c.written4;
        // This call also does the reading, so the field checks below depend on it running first.
        EXPECT_EQ(RoundTrip(lines), Join(expected));
        EXPECT_EQ(door.comPort, c.port);
        EXPECT_EQ(door.localMode, c.local);
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.portSpeed, c.speed);
    }
}

// The trimmed text is compared, not its value: "00" and an empty line both leave graphics on.
TEST_F(DorInfo, GraphicsOffOnlyForZero) {
    struct Case {
        const char* line10;
        int16_t graphics;
    } cases[] = {{"0", 0}, {"  0 ", 0}, {"", -1}, {"1", -1}, {"2", -1}, {"00", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line10);
        auto lines = SampleDorInfo();
        lines[9] = c.line10;
        Read(lines);
        EXPECT_EQ(door.graphicsMode, c.graphics);
    }
}

TEST_F(DorInfo, UnchangedCallComesBackAsReadApartFromNormalisedForms) {
    EXPECT_EQ(RoundTrip(SampleDorInfo()), Join(SampleDorInfo()));

    auto read = SampleDorInfo();
    read[0] = "  THE RATIO BOARD  ";
    // Both numbers come back in the writer's form, "20" as " 20" and "45.0" as " 45".
    read[10] = "20";
    read[11] = "45.0";
    read.push_back("");  // an empty last line is not written
    auto expected = SampleDorInfo();
    EXPECT_EQ(RoundTrip(read), Join(expected));

    read = SampleDorInfo();
    read[10] = "99999999999";  // too large even for 32 bits: back as read
    // A minus sign takes the place of the blank, so "-5" is written without one.
    read[11] = "-5";
    read.push_back("LAST ITEM");
    expected = read;
    EXPECT_EQ(RoundTrip(read), Join(expected));
}

// The writer follows the call's present state: "COM2" turns into "COM0" once the call is local.
// Zero counts as not negative and gets the blank too.
TEST_F(DorInfo, ChangedLevelAndMinutesLeftKeepTheSignBlank) {
    Read(SampleDorInfo());
    door.securityLevel = 10;
    door.minutesLeft = 0;
    door.localMode = 1;  // the line went local during the call
    WriteDorInfoDef();
    auto expected = SampleDorInfo();
    expected[3] = "COM0";
    expected[10] = " 10";
    expected[11] = " 0";
    EXPECT_EQ(dir_.Read("DORINFO1.DEF"), Join(expected));
}

TEST_F(DorInfo, FailuresAreReportedUnderTheirLocations) {
    door.dropFilePath = dir_.File("DORINFO2.DEF");
    EXPECT_THROW(ReadDorInfoDef(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  53  in Line 40  ON "), std::string::npos) << ErrorLog();

    // A successful read comes first so that there is a call to write back; only then is the path
    // moved into a directory that doesn't exist.
    Read(SampleDorInfo());
    door.dropFilePath = dir_.File("GONE/DORINFO1.DEF");
    EXPECT_THROW(WriteDorInfoDef(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  76  in Line 9920  ON "), std::string::npos) << ErrorLog();
}

}  // namespace
