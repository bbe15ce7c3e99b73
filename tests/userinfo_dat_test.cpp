#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/door_sys_reader.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/userinfo_dat_reader.h"
#include "dropfiles/userinfo_dat_writer.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

// An index is one less than the item number in the margin, so lines[4] is item 5. Values shared
// with DoorSysBeside differ, such as JANE CALLER against OLD NAME, so a test can tell which file
// won.
std::vector<std::string> SampleUserInfo() {
    return {
        "JANE CALLER",     // 1
        "14400",           // 2
        "ANSI",            // 3
        "N",               // 4
        "Y",               // 5
        "21:15 Tuesday",   // 6
        "DOS",             // 7
        "45",              // 8
        "EXTRA",           // 9
        "3",               // 10
        "-1",              // 11
        "Regular",         // 12
        "250",             // 13
        "Z",               // 14
        "JANEC",           // 15
        "V",               // 16
        "100000",          // 17
        "-7",              // 18
        "02-28-94",        // 19
    };
}

// The DOOR.SYS beside it: enough lines for the fields USERINFO.DAT overlaps.
std::string DoorSysBeside() {
    std::string s;
    const char* lines[] = {"COM1:", "2400", "8", "1", "19200", "Y", "N", "N", "N", "OLD NAME",
                           "TOWN", "555", "556", "PW", "30", "80", "01-02-93", "900", "15", "GR"};
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

class UserInfoDat : public LineDropFixture {
protected:
    // As start-up does it: the DOOR.SYS of the directory first, then USERINFO.DAT.
    void ReadPair(const std::vector<std::string>& userInfo) {
        dir_.Write("DOOR.SYS", DoorSysBeside());
        dir_.Write("USERINFO.DAT", Join(userInfo));
        door.dropFilePath = dir_.File("DOOR.SYS");
        ReadDoorSys();
        // The path stays on USERINFO.DAT after this, which is what a later WriteUserInfoDat works
        // on.
        door.dropFilePath = dir_.File("USERINFO.DAT");
        ReadUserInfoDat();
    }
};

TEST_F(UserInfoDat, ItemsOverwriteWhatDoorSysGaveAndKeepTheRest) {
    ReadPair(SampleUserInfo());
    EXPECT_EQ(door.dropFileType, 8);
    EXPECT_EQ(door.fullName, "JANE CALLER");
    EXPECT_EQ(door.connectSpeed, "14400");
    EXPECT_EQ(TheDropImage().userInfo.line3, "ANSI");
    EXPECT_EQ(door.ansiNgModeText, "N");
    EXPECT_EQ(door.errorCorrected, 1);
    EXPECT_EQ(door.logonTimeLine, "21:15 Tuesday");
    EXPECT_EQ(door.logonTime, "21:15");
    EXPECT_EQ(door.logonMinute, 1275);
    EXPECT_EQ(TheDropImage().userInfo.line7, "DOS");
    EXPECT_EQ(door.minutesAtEntry, 45);
    EXPECT_EQ(TheDropImage().userInfo.line9, "EXTRA");
    EXPECT_EQ(door.lastConference, 3);
    EXPECT_EQ(TheDropImage().userInfo.line11, -1);
    EXPECT_EQ(TheDropImage().userInfo.levelName, "Regular");
    EXPECT_EQ(TheDropImage().userInfo.line13, 250);
    EXPECT_EQ(TheDropImage().userInfo.line14, "Z");
    EXPECT_EQ(door.alias, "JANEC");
    EXPECT_EQ(TheDropImage().userInfo.line16, "V");
    EXPECT_EQ(TheDropImage().userInfo.line17, 100000);
    EXPECT_EQ(TheDropImage().userInfo.line18, -7);
    EXPECT_EQ(door.lastScanDate, "02-28-94");
    // From the DOOR.SYS beside it.
    EXPECT_EQ(door.comPort, 1);
    EXPECT_EQ(door.securityLevel, 30);
    EXPECT_EQ(door.timesOn, 80);
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(TheDropImage().doorSys.baudText, "2400");
}

// Just a capital Y counts as corrected; y and YES give 0. In the time, blanks around it and the pm
// are dropped, so 9:05 pm is 9 * 60 + 5 = 545. A lone minute digit adds nothing: 12:3 gives 720.
TEST_F(UserInfoDat, ConvertedItemsTakeTheirForms) {
    struct Case {
        const char* line2;
        const char* line5;
        const char* line6;
        const char* logonTime;
        int16_t logonMinute;
        int16_t corrected;
    } cases[] = {
        {"LOCAL", "Y", "07:05", "07:05", 425, 1},
        {"2400", "y", " 9:05 pm", "9:05", 545, 0},
        {"2400", "N", "", "", 0, 0},
        {"2400", "YES", "12:3", "12:3", 720, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line6);
        // Without the reset, a value left by the previous case could satisfy this one.
        ResetDoorContext();
        auto lines = SampleUserInfo();
        lines[1] = c.line2;
        lines[4] = c.line5;
        lines[5] = c.line6;
        ReadPair(lines);
        EXPECT_EQ(door.connectSpeed, c.line2);
        EXPECT_EQ(door.comPort, 1);  // the port stays the one DOOR.SYS named
        EXPECT_EQ(door.errorCorrected, c.corrected);
        EXPECT_EQ(door.logonTime, c.logonTime);
        EXPECT_EQ(door.logonMinute, c.logonMinute);
    }
}

TEST_F(UserInfoDat, OnlyUserInfoIsWrittenBackWithTheMinutesLeftAndLevelName) {
    ReadPair(SampleUserInfo());
    door.minutesLeft = 17;
    TheDropImage().userInfo.levelName = "Reduced";
    door.securityLevel = 5;
    WriteUserInfoDat();
    auto expected = SampleUserInfo();
    expected[7] = "17";
    expected[11] = "Reduced";
    EXPECT_EQ(dir_.Read("USERINFO.DAT"), Join(expected));
    EXPECT_EQ(dir_.Read("DOOR.SYS"), DoorSysBeside());
}

TEST_F(UserInfoDat, UnchangedCallComesBackAsReadApartFromNormalisedForms) {
    auto read = SampleUserInfo();
    read[4] = "yes";
    read[9] = "003";
    read[10] = "1.5";
    read[16] = "99999999999";  // too large for its 32-bit field
    read[18] = "  02-28-94  ";
    auto expected = SampleUserInfo();
    expected[4] = "N";
    expected[9] = "3";
    expected[10] = "2";
    expected[16] = "99999999999";
    ReadPair(read);
    EXPECT_EQ(TheDropImage().userInfo.line17, INT32_MIN);
    door.minutesLeft = door.minutesAtEntry;
    WriteUserInfoDat();
    EXPECT_EQ(dir_.Read("USERINFO.DAT"), Join(expected));
}

TEST_F(UserInfoDat, ShortFileComesBackWithAll19Lines) {
    ReadPair({"JANE CALLER", "14400"});
    EXPECT_EQ(door.lastScanDate, "");
    EXPECT_EQ(TheDropImage().userInfo.line17, 0);
    door.minutesLeft = 15;
    WriteUserInfoDat();
    EXPECT_EQ(dir_.Read("USERINFO.DAT"),
              Join({"JANE CALLER", "14400", "", "", "N", "", "", "15", "", "0", "0", "", "0", "", "",
                    "", "0", "0", ""}));
}

TEST_F(UserInfoDat, MissingFilesAreReportedUnderTheirReadersLocations) {
    dir_.Write("DOOR.SYS", DoorSysBeside());
    // DOOR.SYS exists but USERINFO.DAT does not, so the failure can come from this reader alone.
    door.dropFilePath = dir_.File("USERINFO.DAT");
    EXPECT_THROW(ReadUserInfoDat(), ProgramEnd);
    std::string log = dir_.Read("JAMBEX.ERR");
    EXPECT_NE(log.find("ERROR #  53  in Line 75  ON "), std::string::npos) << log;
}

TEST_F(UserInfoDat, FailedWriteBackIsReportedUnderLocation9923) {
    ReadPair(SampleUserInfo());
    // The directory GONE does not exist, so the write fails and the file read earlier must keep
    // its contents.
    door.dropFilePath = dir_.path() + "/GONE/USERINFO.DAT";
    EXPECT_THROW(WriteUserInfoDat(), ProgramEnd);
    EXPECT_EQ(dir_.Read("USERINFO.DAT"), Join(SampleUserInfo()));
    std::string log = dir_.Read("JAMBEX.ERR");
    EXPECT_NE(log.find("ERROR #  76  in Line 9923  ON "), std::string::npos) << log;
}

}  // namespace
