/*
 * Feeds the CALLINFO.BBS reader and writer whole files of text lines and checks both ends: the
 * values that land in the door's fields, and the text that comes back. The tests start from one
 * sample of 36 lines and change the few they are about. Reader and writer take no arguments and
 * meet only in shared state, door and the drop image, so a call has to be read before it can be
 * written. After a round trip the fields can still be checked, because they keep what the reader
 * put there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/callinfo_bbs_reader.h"
#include "dropfiles/callinfo_bbs_writer.h"
#include "dropfiles/drop_image.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

const char* kName = "CALLINFO.BBS";

// The long form as a board writes it.
std::vector<std::string> SampleCallInfo() {
    return {
        "JOHN Q PUBLIC",          // 1
        "3",                      // 2 speed code: 9600
        "SPRINGFIELD, IL",        // 3
        "20",                     // 4
        "45",                     // 5
        "COLOR",                  // 6
        "SECRET",                 // 7
        "117",                    // 8
        "15",                     // 9
        "X10",                    // 10
        "13:45 03-05-24",         // 11
        "1,2,3",                  // 12
        "2",                      // 13
        "1024",                   // 14
        "120",                    // 15
        "16",                     // 16
        "217-555-0100",           // 17
        "07/03/93 21:10",         // 18
        "N",                      // 19
        "Z",                      // 20
        "03-01-94",               // 21
        "60",                     // 22
        "24",                     // 23
        "X24",                    // 24
        "5",                      // 25
        "9",                      // 26
        "X27",                    // 27
        "REMOTE",                 // 28
        "COM2",                   // 29
        "01-15-70",               // 30
        "38400",                  // 31
        "X32",                    // 32
        "V.42BIS/MNP5",           // 33
        "X34",                    // 34
        "3",                      // 35
        "X36",                    // 36
    };
}

// Binds the general line-file fixture to this one format, so that a test passes only the lines.
class CallInfo : public LineDropFixture {
protected:
    void Read(const std::vector<std::string>& lines) { ReadLines(kName, lines, ReadCallInfoBbs); }
    std::string RoundTrip(const std::vector<std::string>& lines) {
        // The base class has to be named: this RoundTrip hides the inherited one, and an
        // unqualified call would not compile with four arguments.
        return LineDropFixture::RoundTrip(kName, lines, ReadCallInfoBbs, WriteCallInfoBbs);
    }
};

TEST_F(CallInfo, EveryLineLandsInItsField) {
    Read(SampleCallInfo());
    EXPECT_EQ(door.dropFileType, 4);
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.connectSpeed, "9600");
    EXPECT_EQ(door.localMode, 0);
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.minutesAtEntry, 45);
    EXPECT_EQ(door.graphicsText, "COLOR");
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.password, "SECRET");
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.minutesUsed, 15);
    EXPECT_EQ(TheDropImage().callInfo.line10, "X10");
    EXPECT_EQ(door.logonTimeLine, "13:45 03-05-24");
    EXPECT_EQ(door.logonTime, "13:45");
    EXPECT_EQ(door.logonMinute, 825);
    EXPECT_EQ(door.conferencesRegistered, "1,2,3");
    EXPECT_EQ(door.filesDownloadedToday, 2);
    EXPECT_EQ(door.dailyDownloadLimitK, 1024);
    EXPECT_EQ(door.dailyDownloadK, 120);
    EXPECT_EQ(TheDropImage().callInfo.line16, 16);
    EXPECT_EQ(door.homePhone, "217-555-0100");
    EXPECT_EQ(TheDropImage().callInfo.line18, "07/03/93 21:10");
    EXPECT_EQ(door.lastCallDate, "07-03-93");
    EXPECT_EQ(door.expertMode, "N");
    EXPECT_EQ(door.protocol, "Z");
    EXPECT_EQ(door.lastScanDate, "03-01-94");
    EXPECT_EQ(door.timesOn, 60);
    EXPECT_EQ(door.pageLength, 24);
    EXPECT_EQ(TheDropImage().callInfo.line24, "X24");
    EXPECT_EQ(door.totalUploads, 5);
    EXPECT_EQ(door.totalDownloads, 9);
    EXPECT_EQ(TheDropImage().callInfo.line27, "X27");
    EXPECT_EQ(TheDropImage().callInfo.connectionType, "REMOTE");
    EXPECT_EQ(door.comPortText, "COM2");
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.birthDate, "01-15-70");
    EXPECT_EQ(door.portSpeed, "38400");
    EXPECT_EQ(TheDropImage().callInfo.line32, "X32");
    EXPECT_EQ(TheDropImage().callInfo.mnpText, "V.42BIS/MNP5");
    EXPECT_EQ(door.errorCorrected, -1);
    EXPECT_EQ(TheDropImage().callInfo.line34, "X34");
    EXPECT_EQ(door.nodeNumber, 3);
    EXPECT_EQ(TheDropImage().callInfo.line36, "X36");
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_TRUE(TheDropImage().unfitItems.empty());
}

// Line 2 is read as a code and written back as one; a call made local by
// any of lines 2, 28 or 29 goes back as code 5.
TEST_F(CallInfo, SpeedCodePortAndConnectionTypeDecideTheCall) {
    struct Case {
        const char* line2;
        const char* line28;
        const char* line29;
        const char* speed;
        int16_t port;
        int16_t local;
        const char* written2;
    } cases[] = {
        {"0", "REMOTE", "COM2", "2400", 2, 0, "0"},
        {"1", "REMOTE", "COM2", "300", 2, 0, "1"},
        {"2", "REMOTE", "COM2", "1200", 2, 0, "2"},
        {"3", "REMOTE", "COM2", "9600", 2, 0, "3"},
        {"4", "REMOTE", "COM2", "19200", 2, 0, "4"},
        {"5", "REMOTE", "COM2", "LOCAL", 2, 1, "5"},
        {"14400", "REMOTE", "COM2", "14400", 2, 0, "14400"},
        {"7", "REMOTE", "COM2", "7", 2, 0, "7"},
        {"", "REMOTE", "COM2", "", 2, 0, ""},
        {"3", "LOCAL", "COM2", "LOCAL", 2, 1, "5"},
        {"3", "Local", "COM2", "LOCAL", 2, 1, "5"},
        {"3", "REMOTE", "COM1", "9600", 1, 0, "3"},
        {"3", "REMOTE", "COM3:", "9600", 3, 0, "3"},
        {"3", "REMOTE", "COM4", "9600", 4, 0, "3"},
        {"3", "REMOTE", "COM4:", "9600", 4, 0, "3"},
        {"3", "REMOTE", "COM5", "LOCAL", 0, 1, "5"},
        {"3", "REMOTE", "com2", "LOCAL", 0, 1, "5"},
        {"3", "REMOTE", "", "LOCAL", 0, 1, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line2) + "/" + c.line28 + "/" + c.line29);
        auto lines = SampleCallInfo();
        lines[1] = c.line2;
        lines[27] = c.line28;
        lines[28] = c.line29;
        auto expected = lines;
        expected[1] = c.written2;
        // This has to come before the field checks, since the round trip is what reads this case
        // into door.
        EXPECT_EQ(RoundTrip(lines), Join(expected));
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.comPort, c.port);
        EXPECT_EQ(door.localMode, c.local);
    }
}

TEST_F(CallInfo, ConvertedItemsOfTheOtherLines) {
    struct Case {
        const char* line6;
        const char* line18;
        const char* line33;
        const char* line35;
        int16_t graphics;
        const char* date;
        int16_t corrected;
        int16_t node;
    } cases[] = {
        {"COLOR", "07/03/93 21:10", "MNP", "3", -1, "07-03-93", -1, 3},
        {"MONO", "12-25-01", "V.42BIS/MNP5", "0", 0, "12-25-01", -1, 1},
        {"color", "07/03", "MNP5 ARQ", "-4", 0, "07-03", -1, 1},
        {"GRAPHICS", "", "mnp", "", 0, "", 0, 1},
        {"", "07/03/1993", "V.42", "12", 0, "07-03-19", 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line33);
        auto lines = SampleCallInfo();
        lines[5] = c.line6;
        lines[17] = c.line18;
        lines[32] = c.line33;
        lines[34] = c.line35;
        Read(lines);
        EXPECT_EQ(door.graphicsMode, c.graphics);
        EXPECT_EQ(door.graphicsText, c.line6);
        EXPECT_EQ(door.lastCallDate, c.date);
        EXPECT_EQ(door.errorCorrected, c.corrected);
        EXPECT_EQ(door.nodeNumber, c.node);
    }
}

TEST_F(CallInfo, ThirtyLineFileComesBackWithThirtySixLines) {
    auto lines = SampleCallInfo();
    lines.resize(30);
    std::string written = RoundTrip(lines);
    EXPECT_EQ(door.nodeNumber, 1);
    EXPECT_EQ(door.portSpeed, "");
    EXPECT_EQ(door.errorCorrected, 0);
    EXPECT_EQ(TheDropImage().callInfo.mnpText, "");
    auto expected = lines;
    for (const char* tail : {"", "", "", "", "1", ""}) expected.push_back(tail);
    EXPECT_EQ(written, Join(expected));
}

TEST_F(CallInfo, UnchangedCallComesBackAsReadApartFromNormalisedForms) {
    EXPECT_EQ(RoundTrip(SampleCallInfo()), Join(SampleCallInfo()));

    auto read = SampleCallInfo();
    read[3] = " +20 ";        // trimmed, plain number
    read[7] = "117 REC";
    read[21] = "70000";       // does not fit 16 bits: back as read
    read[15] = "99999999999"; // nor 32
    read[34] = "0";           // no node 0: node 1
    auto expected = read;
    expected[3] = "20";
    expected[7] = "117";
    expected[34] = "1";
    EXPECT_EQ(RoundTrip(read), Join(expected));
    // The lowest value of the type marks a number that did not fit. It must not reach the file:
    // the round trip above still gave back 70000.
    EXPECT_EQ(door.timesOn, INT16_MIN);
    EXPECT_EQ(TheDropImage().callInfo.line16, INT32_MIN);
}

TEST_F(CallInfo, ChangedLevelAndTimeLandInLines4_5And9) {
    Read(SampleCallInfo());
    door.securityLevel = 10;
    // Three minutes into the call: 45 - 3 = 42 left and 15 + 3 = 18 used.
    door.minutesLeft = 42;
    door.minutesUsed = 18;
    door.minutesAtEntry = 99;  // not written: line 5 is the minutes left now
    WriteCallInfoBbs();
    auto expected = SampleCallInfo();
    expected[3] = "10";
    expected[4] = "42";
    expected[8] = "18";
    // The whole file is compared, so a change that spilled into another line would fail here too.
    EXPECT_EQ(dir_.Read(kName), Join(expected));
}

TEST_F(CallInfo, FailuresAreReportedUnderTheirLocations) {
    // The path is set by hand because nothing has been written yet; the reader meets a missing
    // file, logs error 53 and ends by throwing ProgramEnd.
    door.dropFilePath = dir_.File(kName);
    EXPECT_THROW(ReadCallInfoBbs(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  53  in Line 20  ON "), std::string::npos) << ErrorLog();

    Read(SampleCallInfo());
    // A good read comes first, so that only the path is wrong: the directory GONE does not exist.
    // The writer logs under a location of its own, 9917, which tells its failure from the reader's
    // at 20.
    door.dropFilePath = dir_.File("GONE/CALLINFO.BBS");
    EXPECT_THROW(WriteCallInfoBbs(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  76  in Line 9917  ON "), std::string::npos) << ErrorLog();
}

}  // namespace
