#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/users_sys_reader.h"
#include "dropfiles/users_sys_writer.h"
#include "os/clock.h"
#include "screen/video_screen.h"
#include "support/error_log.h"
#include "support/pcboard_files.h"
#include "support/temp_dir.h"

using dropfile::TheDropImage;

using fixture::I16At;
using fixture::I32At;
using fixture::U16At;
using fixture::Record;

namespace {

// Rows and columns count from 1. Blanks are kept, so the result has kScreenCols characters.
std::string ScreenRow(int row) {
    std::string text;
    for (int col = 1; col <= pc::kScreenCols; ++col) text += static_cast<char>(pc::Screen().At(row, col).ch);
    return text;
}

// Searches row by row, so a text that wraps onto the next row is not found.
bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= pc::kScreenRows; ++row)
        if (ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
}

// Shares its name with the record builder fixture::UsersSys. Inside the tests the bare name means
// this class, so the builder has to be called with its namespace.
class UsersSys : public BoardFilesFixture {
protected:
    UsersSys() : BoardFilesFixture(pc::WallTime{2024, 3, 5, 10, 30, 45}) {}

    void SetUp() override {
        BoardFilesFixture::SetUp();
        door.dropFilePath = dir_.path() + "/USERS.SYS";
    }
    // Rewrites the files on each call, so a loop can damage one and start the next case from a
    // valid set. The defaults let a test replace one record and leave the others as they are.
    void WriteFiles(const Record& users = fixture::UsersSys(), const Record& sys = fixture::PcboardSys()) {
        WriteBoardFiles(sys, fixture::UserRecord());
        dir_.Write("USERS.SYS", users.str());
    }
    // For tests that read more than once: the reset drops what the previous read left, and the
    // path is set again after it.
    void Reread() {
        ResetDoorContext();
        door.dropFilePath = dir_.path() + "/USERS.SYS";
        ReadUsersSys();
    }
};

TEST_F(UsersSys, EveryFieldIsReadFromItsFile) {
    WriteFiles();
    door.minutesUsed = 9;              // as start-up left them: type 2 does not read these
    TheDropImage().pcb.languageExtension = "kept";
    ReadUsersSys();

    EXPECT_EQ(door.dropFileType, 2);
    // PCBOARD.SYS part
    ExpectPcboardSysHead();
    EXPECT_EQ(TheDropImage().pcb.downloadAllowanceBytes, 65536);
    EXPECT_EQ(door.firstName, "JOHN");
    EXPECT_EQ(door.logonMinute, 600);
    EXPECT_EQ(door.logonTime, "10:00");
    EXPECT_EQ(door.timeLimit, 90);
    EXPECT_EQ(door.minutesAtEntry, 75);
    EXPECT_EQ(door.nodeNumber, 3);
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.conference, "3");
    EXPECT_EQ(door.minutesUsed, 9);
    EXPECT_EQ(TheDropImage().pcb.languageExtension, "kept");
    // user file part
    EXPECT_EQ(door.lastCallDate, "07-03-93");
    EXPECT_EQ(door.lastScanDate, "930601");
    EXPECT_EQ(door.expirationDate, "951231");
    // USERS.SYS
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(door.password, "SECRET");
    EXPECT_EQ(door.dataPhone, "217-555-0100");
    EXPECT_EQ(door.homePhone, "217-555-0199");
    EXPECT_EQ(door.expertMode, "N");
    EXPECT_EQ(door.protocol, "Z");
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.timesOn, 60);
    EXPECT_EQ(door.pageLength, 23);
    EXPECT_EQ(door.totalUploads, 7);
    EXPECT_EQ(door.totalDownloads, 300);
    EXPECT_EQ(TheDropImage().usersSys.dailyDownloadBytes, 123456);
    EXPECT_EQ(door.userComment, "Likes ratio doors");
    EXPECT_EQ(TheDropImage().pcb.elapsedTimeOn, 1234);
    EXPECT_EQ(door.lastConference, 5);
    EXPECT_EQ(TheDropImage().usersSys.totalDownloadBytes, 5000000);
    EXPECT_EQ(TheDropImage().usersSys.totalUploadBytes, 7000000);
    EXPECT_EQ(TheDropImage().usersSys.deleteFlag, 0);
    EXPECT_EQ(TheDropImage().usersSys.messagesRead, 4464);     // 70000
    EXPECT_EQ(door.messagesLeft, -25536);   // 40000

    EXPECT_EQ(std::string(TheDropImage().usersSys.record.begin(), TheDropImage().usersSys.record.end()), dir_.Read("USERS.SYS"));
    EXPECT_EQ(std::string(TheDropImage().pcb.pcbSysRecord.begin(), TheDropImage().pcb.pcbSysRecord.end()), dir_.Read("PCBOARD.SYS"));
    EXPECT_EQ(std::string(TheDropImage().pcb.userFileRecord.begin(), TheDropImage().pcb.userFileRecord.end()),
              dir_.Read("USERS").substr(400, 400));
}

TEST_F(UsersSys, TextFieldsLoseNulPaddingAndOnlyExpertByteOneIsExpert) {
    struct Case {
        const char* what;
        std::function<void(Record&)> edit;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"name NUL-terminated then garbage blanks",
         [](Record& r) { r.Text(40, 26, std::string("  ANN\0LEE\0\0  ", 13), '\0'); },
         [] { EXPECT_EQ(door.fullName, "ANN LEE"); }},
        {"phone all NULs", [](Record& r) { r.Text(104, 14, "", '\0'); }, [] { EXPECT_EQ(door.dataPhone, ""); }},
        {"comment filling its field", [](Record& r) { r.Text(158, 31, std::string(31, 'c')); },
         [] { EXPECT_EQ(door.userComment, std::string(31, 'c')); }},
        {"expert byte 1", [](Record& r) { r.Byte(140, 1); }, [] { EXPECT_EQ(door.expertMode, "Y"); }},
        {"expert byte 2", [](Record& r) { r.Byte(140, 2); }, [] { EXPECT_EQ(door.expertMode, "N"); }},
        {"messages 65535 read as -1", [](Record& r) { r.I32(254, 65535); }, [] { EXPECT_EQ(door.messagesLeft, -1); }},
        {"negative level", [](Record& r) { r.I16(145, -5); }, [] { EXPECT_EQ(door.securityLevel, -5); }},
        {"32-bit byte counts", [](Record& r) { r.I32(228, -2); }, [] { EXPECT_EQ(TheDropImage().usersSys.totalDownloadBytes, -2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record users = fixture::UsersSys();
        c.edit(users);
        WriteFiles(users);
        Reread();
        c.check();
    }
}

TEST_F(UsersSys, ShortPcboardSysEndsWithALocalNoticeOnly) {
    // A complete PCBOARD.SYS has 128 bytes, so 100 cannot hold a record.
    WriteFiles(fixture::UsersSys(), Record(100, 7));
    const std::string usersBefore = dir_.Read("USERS.SYS");
    const auto start = clock_.Monotonic();
    EXPECT_THROW(ReadUsersSys(), ProgramEnd);
    EXPECT_TRUE(ScreenShows("Error reading PCBOARD.SYS"));
    // Measured on the fixture's clock. The limit is under 4000 ms because pauses can run slightly
    // short of whole seconds; Delay(5), for one, lasts about 4943 ms.
    EXPECT_GE(clock_.Monotonic() - start, std::chrono::milliseconds(3900));  // the sysop's 4 seconds
    EXPECT_TRUE(errlog::OneTraceWith(ErrorLog(), {"Error reading PCBOARD.SYS", "shorter than its record"})) << ErrorLog();
    // Still empty, so the reader stopped before it learned where the user file is.
    EXPECT_TRUE(door.userFilePath.empty());
    EXPECT_EQ(dir_.Read("USERS.SYS"), usersBefore);
    EXPECT_EQ(dir_.Read("PCBOARD.SYS").size(), 100u);
}

TEST_F(UsersSys, EmptyConnectSpeedEndsAtOnceWithATrace) {
    // Blanks the five-byte speed field at offset 18 and leaves the record at full length, so the
    // length check passes and the content is what gets rejected.
    WriteFiles(fixture::UsersSys(), fixture::PcboardSys().Text(18, 5, ""));
    EXPECT_THROW(ReadUsersSys(), ProgramEnd);
    EXPECT_TRUE(errlog::OneTraceWith(ErrorLog(), {"gives no connect speed"})) << ErrorLog();
    // Unlike the short file above, this case shows the sysop no notice; the log has the only
    // trace.
    EXPECT_FALSE(ScreenShows("Error"));
    EXPECT_TRUE(door.userFilePath.empty());
}

TEST_F(UsersSys, FailuresAreReportedWithTheirStepsLocation) {
    struct Case {
        const char* what;
        std::function<void(TempDir&)> spoil;
        const char* logged;
    };
    // The location tells which step failed: 80 for PCBOARD.SYS, 60 for PCBOARD.DAT, 100 for the
    // user file and 110 for USERS.SYS. Record numbers start at 1, so 0 fails in the same way as 9,
    // which lies past the end. The last field of USERS.SYS takes bytes 254 to 257, so a file of
    // 257 bytes is one short.
    const Case cases[] = {
        {"missing PCBOARD.SYS", [](TempDir& d) { std::filesystem::remove(d.File("PCBOARD.SYS")); },
         "ERROR #  53  in Line 80  ON "},
        {"PCBOARD.DAT of 118 lines",
         [](TempDir& d) { d.Write("PCBOARD.DAT", fixture::PcboardDat(d.File("USERS"), 118)); },
         "ERROR #  62  in Line 60  ON "},
        {"missing user file", [](TempDir& d) { std::filesystem::remove(d.File("USERS")); },
         "ERROR #  53  in Line 100  ON "},
        {"record number 0", [](TempDir& d) { d.Write("PCBOARD.SYS", fixture::PcboardSys().I16(23, 0).str()); },
         "ERROR #  63  in Line 100  ON "},
        {"record beyond the end", [](TempDir& d) { d.Write("PCBOARD.SYS", fixture::PcboardSys().I16(23, 9).str()); },
         "ERROR #  63  in Line 100  ON "},
        {"missing USERS.SYS", [](TempDir& d) { std::filesystem::remove(d.File("USERS.SYS")); },
         "ERROR #  53  in Line 110  ON "},
        {"short USERS.SYS", [](TempDir& d) { d.Write("USERS.SYS", fixture::UsersSys().str().substr(0, 257)); },
         "ERROR #  62  in Line 110  ON "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFiles();
        // Removed so that an entry from the previous case cannot satisfy the search. Removing a
        // file that is absent is not an error.
        std::filesystem::remove(dir_.File("JAMBEX.ERR"));
        c.spoil(dir_);
        EXPECT_THROW(Reread(), ProgramEnd);
        EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << ErrorLog();
    }
}

// Level and minutes changed; the clock stands at the time USERS.SYS holds.
TEST_F(UsersSys, WriteBackChangesOnlyWhatTheCallChanged) {
    WriteFiles();
    const std::string usersSysBefore = dir_.Read("USERS.SYS");
    const std::string sysBefore = dir_.Read("PCBOARD.SYS");
    const std::string userFileBefore = dir_.Read("USERS");
    ReadUsersSys();
    ChangeLevelAndMinutes();
    WriteUsersSys();

    std::string usersSysExpected = usersSysBefore;
    // The level is a 16-bit number, low byte first, so 0A 00 is 10. The explicit length keeps the
    // zero byte in the string.
    usersSysExpected.replace(145, 2, std::string("\x0A\x00", 2));
    // 70000 and 40000 messages survive although the door sees only 16 bits.
    EXPECT_EQ(dir_.Read("USERS.SYS"), usersSysExpected);
    EXPECT_EQ(dir_.Read("PCBOARD.SYS"), PcboardSysChanged(sysBefore));
    EXPECT_EQ(dir_.Read("USERS"), UserFileChanged(userFileBefore));
    EXPECT_FALSE(dir_.Exists("JAMBEX.ERR"));
}

TEST_F(UsersSys, EveryWrittenFieldLandsAtItsOffset) {
    WriteFiles(fixture::UsersSys().Byte(39, 0).Text(134, 6, "xxxxxx"));
    ReadUsersSys();
    clock_.Set(pc::WallTime{2024, 3, 5, 9, 5, 0});
    door.protocol = "G";
    door.securityLevel = 200;
    door.pageLength = 255;
    door.totalUploads = 65537;
    door.totalDownloads = -4;
    TheDropImage().usersSys.dailyDownloadBytes = -100000;
    door.timeAdjust = -10;
    door.lastConference = -1;
    TheDropImage().usersSys.totalDownloadBytes = 2147483647;
    TheDropImage().usersSys.totalUploadBytes = -2147483647 - 1;
    TheDropImage().usersSys.deleteFlag = 1;
    TheDropImage().usersSys.messagesRead = 4465;  // changed by the door: the 16-bit value, sign-extended
    door.messagesLeft = -5;
    TheDropImage().pcb.languageExtension = "GONE";  // not written for type 2
    door.fullName = "NOT WRITTEN";
    WriteUsersSys();

    const std::string u = dir_.Read("USERS.SYS");
    EXPECT_EQ(u[39], 1);
    EXPECT_EQ(u.substr(134, 6), "09:05 ");
    EXPECT_EQ(u[141], 'G');
    EXPECT_EQ(I16At(u, 145), 200);
    EXPECT_EQ(static_cast<uint8_t>(u[149]), 255);
    EXPECT_EQ(I16At(u, 150), 1);
    EXPECT_EQ(I16At(u, 152), -4);
    EXPECT_EQ(I32At(u, 154), -100000);
    EXPECT_EQ(I16At(u, 220), 1224);
    EXPECT_EQ(U16At(u, 222), 35063);
    EXPECT_EQ(I16At(u, 226), -1);
    EXPECT_EQ(I32At(u, 228), 2147483647);
    EXPECT_EQ(I32At(u, 232), -2147483647 - 1);
    EXPECT_EQ(u[236], 1);
    EXPECT_EQ(I32At(u, 250), 4465);
    EXPECT_EQ(I32At(u, 254), -5);
    EXPECT_EQ(u.substr(40, 26), fixture::UsersSys().str().substr(40, 26));

    const std::string sys = dir_.Read("PCBOARD.SYS");
    EXPECT_EQ(sys.substr(80, 4), ".SPA");
    const std::string user = dir_.Read("USERS").substr(400, 400);
    EXPECT_EQ(user[99], 'G');
    EXPECT_EQ(static_cast<uint8_t>(user[107]), 200);
    EXPECT_EQ(static_cast<uint8_t>(user[110]), 255);
}

TEST_F(UsersSys, ExpiryDateBecomesADayNumber) {
    struct Case {
        std::string date;
        uint16_t day;
    };
    // The numbers fit year * 365 + year / 4 + days of the earlier months + day. For 941221 that is
    // 34310 + 23 + 334 + 21 = 34688. An empty or blank date gives 0.
    const Case cases[] = {
        {"941221", 34688}, {"950101", 34699}, {"", 0}, {"      ", 0},
        {"991231", 36524},
        {"961301", 35065},  // month 13 adds no days
        {"000229", 60},     // no leap-year rule
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        WriteFiles();
        Reread();
        door.expirationDate = c.date;
        WriteUsersSys();
        EXPECT_EQ(U16At(dir_.Read("USERS.SYS"), 222), c.day);
    }
}

TEST_F(UsersSys, OutOfRangeOneByteValueLeavesAllFilesAlone) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        WriteFiles();
        const std::string before = dir_.Read("USERS.SYS") + dir_.Read("PCBOARD.SYS") + dir_.Read("USERS");
        std::filesystem::remove(dir_.File("JAMBEX.ERR"));
        Reread();
        if (which == 0) door.securityLevel = 256;
        if (which == 1) door.pageLength = 300;
        if (which == 2) TheDropImage().usersSys.deleteFlag = 256;
        EXPECT_THROW(WriteUsersSys(), ProgramEnd);
        EXPECT_EQ(dir_.Read("USERS.SYS") + dir_.Read("PCBOARD.SYS") + dir_.Read("USERS"), before);
        EXPECT_NE(ErrorLog().find("ERROR #  5  in Line 9924  ON "), std::string::npos) << ErrorLog();
    }
}

TEST_F(UsersSys, BareFileNameUsesTheCurrentDirectory) {
    WriteFiles();
    // With no directory in the path, PCBOARD.SYS and the other companions must be found in the
    // current directory too.
    door.dropFilePath = "USERS.SYS";
    ReadUsersSys();
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    door.minutesLeft = 42;
    WriteUsersSys();
    // The minutes left are a 16-bit number at offset 109, changed in place: the file keeps its 128
    // bytes.
    EXPECT_EQ(I16At(dir_.Read("PCBOARD.SYS"), 109), 42);
    EXPECT_EQ(dir_.Read("PCBOARD.SYS").size(), 128u);
}

}  // namespace
