/*
 * Feeds SFDOORS.DAT drop files to the reader and the writer. The tests check which field of door
 * or of the drop image a line fills, what text the writer puts back, and which error number and
 * location are logged when a file cannot be opened. They share one 32-line sample and alter it by
 * zero-based index, so line n of the file is element n-1. The write tests read first, because the
 * writer works from what the reader left in door and the drop image.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/sfdoors_dat_reader.h"
#include "dropfiles/sfdoors_dat_writer.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

const char* kName = "SFDOORS.DAT";

std::vector<std::string> SampleSfDoors() {
    return {
        "117",              // 1
        "JOHN Q PUBLIC",    // 2
        "SECRET",           // 3
        "JOHN",             // 4
        "2400",             // 5
        "2",                // 6
        "45",               // 7
        "8",                // 8
        "C:\\BBS\\GEN\\",   // 9
        "TRUE",             // 10
        "20",               // 11
        "5",                // 12
        "9",                // 13
        "60",               // 14
        "52200",            // 15
        "16",               // 16
        "X17",              // 17
        "X18",              // 18
        "X19",              // 19
        "X20",              // 20
        "TRUE",             // 21
        "X22",              // 22
        "X23",              // 23
        "3",                // 24
        "25",               // 25
        "2",                // 26
        "1024",             // 27
        "120",              // 28
        "300",              // 29
        "4500",             // 30
        "217-555-0100",     // 31
        "SPRINGFIELD, IL",  // 32
    };
}

class SfDoors : public LineDropFixture {
protected:
    void Read(const std::vector<std::string>& lines) { ReadLines(kName, lines, ReadSfDoorsDat); }
    // Hides the fixture's function of the same name. The call inside must stay qualified, since an
    // unqualified one would find this one-argument form and not compile.
    std::string RoundTrip(const std::vector<std::string>& lines) {
        return LineDropFixture::RoundTrip(kName, lines, ReadSfDoorsDat, WriteSfDoorsDat);
    }
};

TEST_F(SfDoors, EveryLineLandsInItsField) {
    auto lines = SampleSfDoors();
    lines.push_back("LAST");
    Read(lines);
    EXPECT_EQ(door.dropFileType, 7);
    EXPECT_EQ(door.localDisplay, -1);
    // No line of the sample holds this date or the 1 below: neither value comes from the file.
    EXPECT_EQ(door.lastCallDate, "03-05-24");
    EXPECT_EQ(door.timesOn, 1);
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.password, "SECRET");
    EXPECT_EQ(door.firstName, "JOHN");
    EXPECT_EQ(door.connectSpeed, "2400");
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.minutesAtEntry, 45);
    EXPECT_EQ(TheDropImage().sfDoors.line8, 8);
    EXPECT_EQ(TheDropImage().sfDoors.line9, "C:\\BBS\\GEN\\");
    EXPECT_EQ(TheDropImage().sfDoors.ansiText, "TRUE");
    EXPECT_EQ(door.ansiDetected, -1);
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.totalUploads, 5);
    EXPECT_EQ(door.totalDownloads, 9);
    EXPECT_EQ(door.timeLimit, 60);
    EXPECT_EQ(door.logonSeconds, 52200);
    EXPECT_EQ(door.logonTime, "14:30");
    EXPECT_EQ(door.logonMinute, 847);  // the time the file was read
    EXPECT_EQ(TheDropImage().sfDoors.line16, 16);
    EXPECT_EQ(TheDropImage().sfDoors.line17, "X17");
    EXPECT_EQ(TheDropImage().sfDoors.line18, "X18");
    EXPECT_EQ(TheDropImage().sfDoors.line19, "X19");
    EXPECT_EQ(TheDropImage().sfDoors.line20, "X20");
    EXPECT_EQ(door.errorCorrected, 1);
    EXPECT_EQ(TheDropImage().sfDoors.line22, "X22");
    EXPECT_EQ(TheDropImage().sfDoors.line23, "X23");
    EXPECT_EQ(door.nodeNumber, 3);
    EXPECT_EQ(TheDropImage().sfDoors.line25, 25);
    EXPECT_EQ(door.filesDownloadedToday, 2);
    EXPECT_EQ(door.dailyDownloadLimitK, 1024);
    EXPECT_EQ(door.dailyDownloadK, 120);
    EXPECT_EQ(door.totalUploadK, 300);
    EXPECT_EQ(door.totalDownloadK, 4500);
    EXPECT_EQ(door.homePhone, "217-555-0100");
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(TheDropImage().sfDoors.line33, "LAST");
}

TEST_F(SfDoors, SpeedSwitchesAndLogonTime) {
    struct Case {
        const char* line5;
        const char* line10;
        const char* line15;
        const char* line21;
        const char* speed;
        int16_t ansi;
        const char* logon;
        int16_t corrected;
        const char* written5;
        const char* written21;
    } cases[] = {
        {"0", "FALSE", "32700", "FALSE", "LOCAL", 0, "9:5", 0, "0", "FALSE"},
        {"", "true", "52200", "true", "LOCAL", -1, "14:30", 1, "0", "TRUE"},
        {"0.0", "True ", "0", "YES", "LOCAL", -1, "0:0", 0, "0", "FALSE"},
        {"14400", "Y", "86399", "TRUE", "14400", 0, "23:59", 1, "14400", "TRUE"},
        {"9600 BPS", "", "", "", "9600 BPS", 0, "0:0", 0, "9600 BPS", "FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line15);
        auto lines = SampleSfDoors();
        lines[4] = c.line5;
        lines[9] = c.line10;
        lines[14] = c.line15;
        lines[20] = c.line21;
        auto expected = lines;
        expected[4] = c.written5;
        expected[9] = std::string(c.line10) == "True " ? "True" : c.line10;  // lines are trimmed
        expected[14] = std::string(c.line15).empty() ? "0" : c.line15;
        expected[20] = c.written21;
        EXPECT_EQ(RoundTrip(lines), Join(expected));
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.ansiDetected, c.ansi);
        EXPECT_EQ(door.graphicsMode, c.ansi);
        EXPECT_EQ(door.logonTime, c.logon);
        EXPECT_EQ(door.errorCorrected, c.corrected);
    }
}

TEST_F(SfDoors, UnchangedCallComesBackAsReadApartFromNormalisedForms) {
    EXPECT_EQ(RoundTrip(SampleSfDoors()), Join(SampleSfDoors()));

    auto with33 = SampleSfDoors();
    with33.push_back("LAST ITEM");
    EXPECT_EQ(RoundTrip(with33), Join(with33));

    auto read = SampleSfDoors();
    read[15] = "16.5";          // held as its value: 16
    read[7] = "99999999999";    // too large: back as read
    read[23] = "";              // no node: 0
    read.push_back("");         // empty line 33 is not written
    auto expected = SampleSfDoors();
    expected[15] = "16";
    expected[7] = "99999999999";
    expected[23] = "0";
    EXPECT_EQ(RoundTrip(read), Join(expected));
    EXPECT_EQ(door.nodeNumber, 0);
    // 99999999999 does not fit 32 bits, so the number holds this marker; the line can return
    // unchanged only from its kept text.
    EXPECT_EQ(TheDropImage().sfDoors.line8, INT32_MIN);
}

TEST_F(SfDoors, ChangedLevelAndMinutesLeftLandInLines7And11) {
    Read(SampleSfDoors());
    door.securityLevel = 10;
    door.minutesLeft = 42;
    door.ansiDetected = 0;  // the probe's result does not touch line 10
    WriteSfDoorsDat();
    auto expected = SampleSfDoors();
    expected[6] = "42";
    expected[10] = "10";
    EXPECT_EQ(dir_.Read(kName), Join(expected));
}

TEST_F(SfDoors, FailuresAreReportedUnderTheirLocations) {
    // The path names a file that was not created, and the reader is called directly because Read
    // would supply one.
    door.dropFilePath = dir_.File(kName);
    EXPECT_THROW(ReadSfDoorsDat(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  53  in Line 120  ON "), std::string::npos) << ErrorLog();

    // A good read first, so that the writer has a complete call to write and only the path can
    // fail.
    Read(SampleSfDoors());
    // The missing directory gives error 76, path not found, where a missing file in an existing
    // directory gives 53.
    door.dropFilePath = dir_.File("GONE/SFDOORS.DAT");
    EXPECT_THROW(WriteSfDoorsDat(), ProgramEnd);
    EXPECT_NE(ErrorLog().find("ERROR #  76  in Line 9922  ON "), std::string::npos) << ErrorLog();
}

}  // namespace
