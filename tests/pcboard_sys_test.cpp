/*
 * Checks that the caller's data in PCBOARD.SYS and the user file comes into the shared state, door
 * and TheDropImage(), and goes back out at the right byte offsets. Each test puts a set of board
 * files in a temporary directory, calls ReadPcboardSys and compares the globals; the write tests
 * then go on to WritePcboardSys and compare the bytes on disk. PCBOARD.SYS gives the record
 * number, PCBOARD.DAT the user file's path, and that file the caller's 400-byte record. Because
 * the state is global, a test that reads more than once calls FreshCall before the next read. A
 * failure is seen as a thrown ProgramEnd plus a line in the error log.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/pcboard_sys_reader.h"
#include "dropfiles/pcboard_sys_writer.h"
#include "support/error_log.h"
#include "support/pcboard_files.h"
#include "support/temp_dir.h"

using dropfile::TheDropImage;

using fixture::I16At;
using fixture::Record;

namespace {

class PcboardSys : public BoardFilesFixture {
protected:
    void SetUp() override {
        BoardFilesFixture::SetUp();
        FreshCall();
    }
    // A fresh context naming the PCBOARD.SYS of the directory.
    void FreshCall() {
        // The path is set after the reset so that it belongs to the new context. Files in the
        // directory are left alone, so loops that check the log remove it themselves.
        ResetDoorContext();
        door.dropFilePath = dir_.path() + "/PCBOARD.SYS";
    }
};

TEST_F(PcboardSys, EveryFieldOfBothRecordsIsReadFromItsOffset) {
    WriteBoardFiles();
    ReadPcboardSys();

    EXPECT_EQ(door.dropFileType, 1);
    ExpectPcboardSysHead();
    EXPECT_EQ(door.firstName, "JOHN");
    EXPECT_EQ(door.password, "SECRET");
    // Minutes since midnight: 600 / 60 is the 10:00 expected as logonTime.
    EXPECT_EQ(door.logonMinute, 600);
    EXPECT_EQ(door.minutesUsed, 15);
    EXPECT_EQ(door.logonTime, "10:00");
    EXPECT_EQ(door.timeLimit, 90);
    // The field at offset 63 counts units of 1024 bytes, so 65536 stands for a stored 64.
    EXPECT_EQ(TheDropImage().pcb.downloadAllowanceBytes, 65536);
    EXPECT_EQ(door.conference, "3");
    EXPECT_EQ(TheDropImage().pcb.languageExtension, ".SPA");
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    // This equals the limit of 90 less the 15 used, but it is read from a field of its own at
    // offset 109, as the negative case in FieldConversions shows.
    EXPECT_EQ(door.minutesAtEntry, 75);
    EXPECT_EQ(door.nodeNumber, 3);
    EXPECT_EQ(door.comPort, 2);

    EXPECT_EQ(door.userFilePath, dir_.File("USERS"));
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(door.dataPhone, "217-555-0100");
    EXPECT_EQ(door.homePhone, "217-555-0199");
    // The last call date is turned round from the record's YYMMDD to MM-DD-YY; the scan and
    // expiration dates below keep the order of the record.
    EXPECT_EQ(door.lastCallDate, "07-03-93");
    EXPECT_EQ(door.expertMode, "N");
    EXPECT_EQ(door.protocol, "Z");
    EXPECT_EQ(door.lastScanDate, "930601");
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.timesOn, 60);
    EXPECT_EQ(door.pageLength, 23);
    EXPECT_EQ(door.totalUploads, 7);
    EXPECT_EQ(door.totalDownloads, 300);
    // The text has 17 characters and the field 30, so 13 trailing blanks stay: the comment is not
    // trimmed.
    EXPECT_EQ(door.userComment, std::string("Likes ratio doors") + std::string(13, ' '));
    EXPECT_EQ(TheDropImage().pcb.elapsedTimeOn, 1234);
    EXPECT_EQ(door.expirationDate, "951231");

    // The images are the records exactly as they are on disk.
    const std::string sys = dir_.Read("PCBOARD.SYS");
    EXPECT_EQ(std::string(TheDropImage().pcb.pcbSysRecord.begin(), TheDropImage().pcb.pcbSysRecord.end()), sys);
    // Records are numbered from 1, so the caller's record, number 2, starts at (2 - 1) * 400.
    EXPECT_EQ(std::string(TheDropImage().pcb.userFileRecord.begin(), TheDropImage().pcb.userFileRecord.end()),
              dir_.Read("USERS").substr(400, 400));
    EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(PcboardSys, FieldConversions) {
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        bool user;  // the field is in the user record
        std::function<void()> check;
    };
    // Two-byte numbers are signed, low byte first: F6 FF is 65526 - 65536 = -10, and FF FF as an
    // allowance is -1 K, or -1024 bytes. Single bytes are unsigned, so C8 is 200. The uploads case
    // gives its length because a plain literal would end at the zero byte. The comment case
    // overwrites only the first three letters of "Likes", which is why an "e" follows the "x".
    const Case cases[] = {
        {"switch other than -1 is off", 0, "1 ", false, [] { EXPECT_EQ(door.localDisplay, 0); }},
        {"sysop flag blank is empty", 8, " ", false, [] { EXPECT_EQ(door.sysopNextFlag, ""); }},
        {"error correction off", 9, " 0", false, [] { EXPECT_EQ(door.errorCorrected, 0); }},
        {"graphics 7 is off", 11, "7", false, [] {
             EXPECT_EQ(door.graphicsText, "N");
             EXPECT_EQ(door.graphicsMode, 0);
         }},
        {"graphics lower-case y is off", 11, "y", false, [] { EXPECT_EQ(door.graphicsText, "N"); }},
        {"Local connect speed is upper-cased", 18, "Local", false, [] { EXPECT_EQ(door.connectSpeed, "LOCAL"); }},
        {"speed trimmed", 18, " 2400", false, [] { EXPECT_EQ(door.connectSpeed, "2400"); }},
        {"allowance is signed K", 63, "\xFF\xFF", false, [] { EXPECT_EQ(TheDropImage().pcb.downloadAllowanceBytes, -1024); }},
        {"allowance multiply is 32-bit", 63, "\xFF\x7F", false,
         [] { EXPECT_EQ(TheDropImage().pcb.downloadAllowanceBytes, 32767 * 1024); }},
        {"node byte is unsigned", 111, "\xFE", false, [] { EXPECT_EQ(door.nodeNumber, 254); }},
        {"port digit 0", 125, "0", false, [] { EXPECT_EQ(door.comPort, 0); }},
        {"port not a digit", 125, "C", false, [] { EXPECT_EQ(door.comPort, 0); }},
        {"minutes left negative", 109, "\xF6\xFF", false, [] { EXPECT_EQ(door.minutesAtEntry, -10); }},
        {"blank date is two dashes", 87, "      ", true, [] { EXPECT_EQ(door.lastCallDate, "--"); }},
        {"level byte is unsigned", 107, "\xC8", true, [] { EXPECT_EQ(door.securityLevel, 200); }},
        {"uploads are signed", 111, std::string("\x00\x80", 2), true, [] { EXPECT_EQ(door.totalUploads, -32768); }},
        {"comment keeps blanks", 123, "  x", true,
         [] { EXPECT_EQ(door.userComment.substr(0, 4), "  xe"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a new context, a value left by the case before could satisfy this one's check.
        FreshCall();
        // Both records are built anew, so each case differs from the standard files in one field
        // only.
        Record sys = fixture::PcboardSys();
        Record user = fixture::UserRecord();
        (c.user ? user : sys).Text(c.offset, c.bytes.size(), c.bytes);
        WriteBoardFiles(sys, user);
        ReadPcboardSys();
        c.check();
    }
}

TEST_F(PcboardSys, PcbdatNamesTheBoardFileUnlessEmpty) {
    WriteBoardFiles();
    // The usual PCBOARD.DAT and USERS stay in place, so the city read tells which of the two board
    // files was followed.
    dir_.Write("elsewhere/MAIN.DAT", fixture::PcboardDat(dir_.File("OTHERUSERS")));
    Record other = fixture::UserRecord();
    other.Text(25, 24, "SHELBYVILLE");
    dir_.Write("OTHERUSERS", fixture::UserFile(other));

    setenv("PCBDAT", dir_.File("elsewhere/MAIN.DAT").c_str(), 1);
    ReadPcboardSys();
    EXPECT_EQ(door.city, "SHELBYVILLE");

    FreshCall();
    // An empty value counts as not set, and the reader goes back to the usual PCBOARD.DAT. The
    // variable belongs to the whole process and keeps this empty value when the test ends.
    setenv("PCBDAT", "", 1);
    ReadPcboardSys();
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
}

TEST_F(PcboardSys, EmptyConnectSpeedEndsAtOnceWithATrace) {
    WriteBoardFiles(fixture::PcboardSys().Text(18, 5, ""));
    EXPECT_THROW(ReadPcboardSys(), ProgramEnd);
    EXPECT_TRUE(door.userFilePath.empty());  // nothing read after PCBOARD.SYS
    EXPECT_TRUE(errlog::OneTraceWith(ErrorLog(), {"PCBOARD.SYS", "gives no connect speed"})) << ErrorLog();
}

TEST_F(PcboardSys, FailuresAreReportedWithTheirStepsLocation) {
    struct Case {
        const char* what;
        std::function<void(TempDir&)> spoil;
        const char* logged;
    };
    // The location tells the step: 50 for PCBOARD.SYS, 60 for PCBOARD.DAT, 70 for the user file.
    // The error tells the kind: 53 for a missing file, 62 for one that ends too soon, 63 for a
    // record number with no whole record behind it. The user file holds three records, so 4 is the
    // first number past its end.
    const Case cases[] = {
        {"missing PCBOARD.SYS", [](TempDir& d) { std::filesystem::remove(d.File("PCBOARD.SYS")); },
         "ERROR #  53  in Line 50  ON "},
        {"short PCBOARD.SYS", [](TempDir& d) { d.Write("PCBOARD.SYS", fixture::PcboardSys().str().substr(0, 100)); },
         "ERROR #  62  in Line 50  ON "},
        {"missing PCBOARD.DAT", [](TempDir& d) { std::filesystem::remove(d.File("PCBOARD.DAT")); },
         "ERROR #  53  in Line 60  ON "},
        {"PCBOARD.DAT of 118 lines",
         [](TempDir& d) { d.Write("PCBOARD.DAT", fixture::PcboardDat(d.File("USERS"), 118)); },
         "ERROR #  62  in Line 60  ON "},
        {"missing user file", [](TempDir& d) { std::filesystem::remove(d.File("USERS")); },
         "ERROR #  53  in Line 70  ON "},
        {"record number 0", [](TempDir& d) { d.Write("PCBOARD.SYS", fixture::PcboardSys().I16(23, 0).str()); },
         "ERROR #  63  in Line 70  ON "},
        {"record number negative",
         [](TempDir& d) { d.Write("PCBOARD.SYS", fixture::PcboardSys().I16(23, -1).str()); },
         "ERROR #  63  in Line 70  ON "},
        {"record beyond the end", [](TempDir& d) { d.Write("PCBOARD.SYS", fixture::PcboardSys().I16(23, 4).str()); },
         "ERROR #  63  in Line 70  ON "},
        {"last record cut short",
         [](TempDir& d) {
             // Record 3 takes bytes 800 to 1199 and needs a file of 1200 bytes. With one byte
             // missing it is reported as a bad record (63), not as a short file (62).
             d.Write("PCBOARD.SYS", fixture::PcboardSys().I16(23, 3).str());
             d.Write("USERS", fixture::UserFile(fixture::UserRecord()).substr(0, 1199));
         },
         "ERROR #  63  in Line 70  ON "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall();
        WriteBoardFiles();
        // The log is searched for a substring, so a line left by an earlier case could pass for
        // this one's. Removing a file that does not exist is no error here.
        std::filesystem::remove(dir_.File("JAMBEX.ERR"));
        c.spoil(dir_);
        EXPECT_THROW(ReadPcboardSys(), ProgramEnd);
        const std::string log = ErrorLog();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// The board's files after a call that changed only the level and the minutes.
TEST_F(PcboardSys, WriteBackChangesOnlyWhatTheCallChanged) {
    WriteBoardFiles();
    const std::string sysBefore = dir_.Read("PCBOARD.SYS");
    const std::string usersBefore = dir_.Read("USERS");
    const std::string datBefore = dir_.Read("PCBOARD.DAT");
    ReadPcboardSys();
    ChangeLevelAndMinutes();
    WritePcboardSys();

    // Whole files are compared, so a stray change to another caller's record or to an unrelated
    // field would show as well.
    EXPECT_EQ(dir_.Read("PCBOARD.SYS"), PcboardSysChanged(sysBefore));
    EXPECT_EQ(dir_.Read("USERS"), UserFileChanged(usersBefore));
    EXPECT_EQ(dir_.Read("PCBOARD.DAT"), datBefore);
    EXPECT_FALSE(dir_.Exists("JAMBEX.ERR"));
}

TEST_F(PcboardSys, EveryWrittenFieldLandsAtItsOffset) {
    WriteBoardFiles();
    ReadPcboardSys();
    door.city = "A CITY NAME LONGER THAN TWENTY-FOUR";
    door.dataPhone = "1";
    door.homePhone = "2";
    door.lastCallDate = "12-25-94";
    door.expertMode = "Y";
    door.protocol = "X";
    door.lastScanDate = "940101";
    door.securityLevel = 255;
    door.timesOn = -2;
    door.pageLength = 0;
    door.totalUploads = 70000;   // low 16 bits: 4464
    door.totalDownloads = -1;
    door.userComment = "short";
    door.expirationDate = "991231";
    TheDropImage().pcb.elapsedTimeOn = 1;      // not written for type 1
    // The four switches become two characters each, "-1" for on and " 0" for anything else; 0, -1,
    // 1, -1 gives the " 0-1 0-1" expected below.
    door.localDisplay = 0;
    door.printerOn = -1;
    door.pageBell = 1;           // only -1 is on
    door.callerAlarm = -1;
    door.sysopNextFlag = "";
    door.graphicsText = "N";
    TheDropImage().pcb.nodeChatStatus = "B";
    door.minutesUsed = -3;
    TheDropImage().pcb.downloadAllowanceBytes = 2047;  // 1 K
    // Trimmed to ".GE" first, then padded to the field's four bytes.
    TheDropImage().pcb.languageExtension = " .GE ";
    // Goes to offset 109, the same field the reader takes minutesAtEntry from.
    door.minutesLeft = 300;
    WritePcboardSys();

    const std::string user = dir_.Read("USERS").substr(400, 400);
    // Text too long for its field is cut, here after 24 characters, so that it cannot run into the
    // next field.
    EXPECT_EQ(user.substr(25, 24), "A CITY NAME LONGER THAN ");
    EXPECT_EQ(user.substr(61, 13), "1            ");
    EXPECT_EQ(user.substr(74, 13), "2            ");
    EXPECT_EQ(user.substr(87, 6), "941225");
    EXPECT_EQ(user.substr(98, 2), "YX");
    EXPECT_EQ(user.substr(101, 6), "940101");
    EXPECT_EQ(static_cast<uint8_t>(user[107]), 255);
    EXPECT_EQ(I16At(user, 108), -2);
    EXPECT_EQ(user[110], 0);
    EXPECT_EQ(I16At(user, 111), 4464);
    EXPECT_EQ(I16At(user, 113), -1);
    EXPECT_EQ(user.substr(123, 30), "short" + std::string(25, ' '));
    // Still the value the record was read with, not the 1 set above.
    EXPECT_EQ(I16At(user, 183), 1234);
    EXPECT_EQ(user.substr(185, 6), "991231");

    const std::string sys = dir_.Read("PCBOARD.SYS");
    EXPECT_EQ(sys.substr(0, 8), " 0-1 0-1");
    EXPECT_EQ(sys.substr(8, 1), " ");
    // The "-1" is the error correction switch, unchanged since the read; the "N" and "B" are the
    // graphics letter and the node chat status set above.
    EXPECT_EQ(sys.substr(9, 4), "-1NB");
    EXPECT_EQ(I16At(sys, 54), -3);
    EXPECT_EQ(I16At(sys, 63), 1);
    EXPECT_EQ(sys.substr(80, 4), ".GE ");
    EXPECT_EQ(I16At(sys, 109), 300);
}

// A blank date is read as "--", which cannot be turned back into six digits, so the write-back
// must leave the record's own bytes. Comparing the whole file also shows that an unchanged call
// alters nothing in it.
TEST_F(PcboardSys, DateThatDoesNotComeBackStaysAsTheBoardWroteIt) {
    WriteBoardFiles(fixture::PcboardSys(), fixture::UserRecord().Text(87, 6, "      "));
    const std::string before = dir_.Read("USERS");
    ReadPcboardSys();
    ASSERT_EQ(door.lastCallDate, "--");
    WritePcboardSys();
    EXPECT_EQ(dir_.Read("USERS"), before);
}

// The two values lie just outside what a byte holds, 0 to 255; both ends of that range are written
// without error in EveryWrittenFieldLandsAtItsOffset.
TEST_F(PcboardSys, OneByteValueOutOfRangeStopsBeforeAnythingIsWritten) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "level 256" : "page length -1");
        FreshCall();
        WriteBoardFiles();
        const std::string sysBefore = dir_.Read("PCBOARD.SYS");
        const std::string usersBefore = dir_.Read("USERS");
        std::filesystem::remove(dir_.File("JAMBEX.ERR"));
        ReadPcboardSys();
        // Gives PCBOARD.SYS a pending change. Otherwise its comparison below could hold even if
        // the file had been written before the bad value was found.
        door.minutesLeft = 1;
        if (which == 0) door.securityLevel = 256;
        else door.pageLength = -1;
        EXPECT_THROW(WritePcboardSys(), ProgramEnd);
        EXPECT_EQ(dir_.Read("USERS"), usersBefore);
        EXPECT_EQ(dir_.Read("PCBOARD.SYS"), sysBefore);
        EXPECT_NE(ErrorLog().find("ERROR #  5  in Line 9921  ON "), std::string::npos) << ErrorLog();
    }
}

TEST_F(PcboardSys, FileErrorInWriteBackIsReportedUnder9921) {
    WriteBoardFiles();
    ReadPcboardSys();
    // The path is changed only after a good read, so the error can come from the write-back alone.
    // A missing directory gives 76 rather than the 53 of a missing file, and the writer must not
    // create it.
    door.userFilePath = dir_.File("GONE/USERS");
    EXPECT_THROW(WritePcboardSys(), ProgramEnd);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("GONE")));
    EXPECT_NE(ErrorLog().find("ERROR #  76  in Line 9921  ON "), std::string::npos) << ErrorLog();
}

}  // namespace
