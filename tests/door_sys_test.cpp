/*
 * Checks that a DOOR.SYS file is read into the shared `door` context and the drop image, and that
 * the write-back turns the two into a file again. The fixture puts the file in a temporary
 * directory and points `door.dropFilePath` at it; a read has to come before a write, because the
 * write-back works from what the read left behind. Tests then change fields in between or leave
 * them alone, and compare the file as one string, line ends included. Failures are expected as a
 * thrown `ProgramEnd` together with an entry in JAMBEX.ERR.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/door_sys_reader.h"
#include "dropfiles/door_sys_writer.h"
#include "dropfiles/drop_image.h"
#include "support/line_drop_fixture.h"

using dropfile::TheDropImage;

namespace {

// A DOOR.SYS as a board writes it, one entry per line.
std::vector<std::string> SampleDoorSys() {
    return {
        "COM2:",            // 1
        "38400",            // 2
        "8",                // 3
        "3",                // 4
        "57600",            // 5
        "Y",                // 6
        "N",                // 7
        "Y",                // 8
        "N",                // 9
        "JOHN Q PUBLIC",    // 10
        "SPRINGFIELD, IL",  // 11
        "217-555-0100",     // 12
        "217-555-0199",     // 13
        "SECRET",           // 14
        "20",               // 15
        "60",               // 16
        "07-03-93",         // 17
        "3600",             // 18
        "60",               // 19
        "GR",               // 20
        "24",               // 21
        "N",                // 22
        "1,2,3",            // 23
        "4",                // 24
        "12-31-99",         // 25
        "117",              // 26
        "Z",                // 27
        "5",                // 28
        "9",                // 29
        "120",              // 30
        "1024",             // 31
        "01-15-70",         // 32
        "C:\\BBS\\",        // 33
        "C:\\BBS\\GEN\\",   // 34
        "THE SYSOP",        // 35
        "JQP",              // 36
        "04:30",            // 37
        "Y",                // 38
        "N",                // 39
        "Y",                // 40
        "7",                // 41
        "15",               // 42
        "03-01-94",         // 43
        "13:45",            // 44
        "09:10",            // 45
        "50",               // 46
        "2",                // 47
        "300",              // 48
        "4500",             // 49
        "Likes ratios",     // 50
        "11",               // 51
        "12",               // 52
    };
}

class DoorSys : public LineDropFixture {
protected:
    // The path is set once for all reads of a test. A test that resets the context has to set it
    // again before it calls `Read`.
    void SetUp() override {
        LineDropFixture::SetUp();
        door.dropFilePath = dir_.path() + "/DOOR.SYS";
    }
    // Replaces the file on disk and reads it through `door.dropFilePath`, so that path must still
    // name DOOR.SYS in the temporary directory. `end` is the line ending to write. The context is
    // not reset here: a second call reads over the values of the first.
    void Read(const std::vector<std::string>& lines, const char* end = "\r\n") {
        dir_.Write("DOOR.SYS", Join(lines, end));
        ReadDoorSys();
    }
    // Read, leave the call unchanged (the minutes left are the minutes at
    // entry), write back.
    std::string RoundTrip(const std::vector<std::string>& lines) {
        Read(lines);
        door.minutesLeft = door.minutesAtEntry;
        WriteDoorSys();
        return dir_.Read("DOOR.SYS");
    }
};

TEST_F(DoorSys, EveryLineLandsInItsField) {
    Read(SampleDoorSys());
    // The reader sets this itself, and does so even when the file turns out to be missing, as the
    // test for location 30 shows.
    EXPECT_EQ(door.dropFileType, 3);
    EXPECT_EQ(door.comPortText, "COM2:");
    EXPECT_EQ(door.comPort, 2);
    EXPECT_EQ(door.localMode, 0);
    EXPECT_EQ(TheDropImage().doorSys.baudText, "38400");
    EXPECT_EQ(door.connectSpeed, "38400");
    EXPECT_EQ(TheDropImage().doorSys.dataBits, 8);
    EXPECT_EQ(door.nodeNumber, 3);
    EXPECT_EQ(door.portSpeed, "57600");
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_EQ(door.printerOn, 0);
    EXPECT_EQ(door.pageBell, -1);
    EXPECT_EQ(door.callerAlarm, 0);
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.city, "SPRINGFIELD, IL");
    EXPECT_EQ(door.homePhone, "217-555-0100");
    EXPECT_EQ(door.dataPhone, "217-555-0199");
    EXPECT_EQ(door.password, "SECRET");
    EXPECT_EQ(door.securityLevel, 20);
    EXPECT_EQ(door.timesOn, 60);
    EXPECT_EQ(door.lastCallDate, "07-03-93");
    EXPECT_EQ(TheDropImage().doorSys.secondsLeftText, "3600");
    EXPECT_EQ(door.minutesAtEntry, 60);
    EXPECT_EQ(door.graphicsText, "GR");
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.pageLength, 24);
    EXPECT_EQ(door.expertMode, "N");
    EXPECT_EQ(door.conferencesRegistered, "1,2,3");
    EXPECT_EQ(door.conference, "4");
    EXPECT_EQ(door.expirationDate, "12-31-99");
    EXPECT_EQ(door.userRecord, 117);
    EXPECT_EQ(door.protocol, "Z");
    EXPECT_EQ(door.totalUploads, 5);
    EXPECT_EQ(door.totalDownloads, 9);
    EXPECT_EQ(door.dailyDownloadK, 120);
    EXPECT_EQ(door.dailyDownloadLimitK, 1024);
    EXPECT_EQ(door.birthDate, "01-15-70");
    EXPECT_EQ(door.mainDirectory, "C:\\BBS\\");
    EXPECT_EQ(door.genDirectory, "C:\\BBS\\GEN\\");
    EXPECT_EQ(TheDropImage().doorSys.sysopName, "THE SYSOP");
    EXPECT_EQ(door.alias, "JQP");
    EXPECT_EQ(TheDropImage().doorSys.eventTime, "04:30");
    EXPECT_EQ(door.errorCorrected, 1);
    EXPECT_EQ(door.ansiNgModeText, "N");
    EXPECT_EQ(door.recordLockingText, "Y");
    EXPECT_EQ(TheDropImage().doorSys.defaultColor, 7);
    EXPECT_EQ(TheDropImage().doorSys.timeCredits, 15);
    EXPECT_EQ(door.lastScanDate, "03-01-94");
    EXPECT_EQ(door.logonTime, "13:45");
    // Minutes since midnight: 13 * 60 + 45 = 825.
    EXPECT_EQ(door.logonMinute, 825);
    EXPECT_EQ(TheDropImage().doorSys.lastCallTime, "09:10");
    EXPECT_EQ(TheDropImage().doorSys.maxDailyFiles, 50);
    EXPECT_EQ(door.filesDownloadedToday, 2);
    EXPECT_EQ(door.totalUploadK, 300);
    EXPECT_EQ(door.totalDownloadK, 4500);
    EXPECT_EQ(door.userComment, "Likes ratios");
    EXPECT_EQ(TheDropImage().doorSys.doorsOpened, 11);
    EXPECT_EQ(door.messagesLeft, 12);
    EXPECT_TRUE(TheDropImage().unfitItems.empty());
}

TEST_F(DoorSys, PortLineDecidesBetweenLineAndLocalCall) {
    struct Case {
        const char* line1;
        int16_t port;
        int16_t local;
        const char* speed;
    } cases[] = {
        {"COM1:", 1, 0, "38400"}, {"COM2:", 2, 0, "38400"}, {"COM4:", 4, 0, "38400"},
        {"COM2", 0, 1, "LOCAL"},  {"COM0:", 0, 1, "LOCAL"}, {"", 0, 1, "LOCAL"},
        {"com2:", 0, 1, "LOCAL"}, {"COM5:", 0, 1, "LOCAL"}, {"COM22:", 0, 1, "LOCAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line1);
        // Without the reset, a port or speed left by the case before could pass for one read now.
        ResetDoorContext();
        door.dropFilePath = dir_.path() + "/DOOR.SYS";
        auto lines = SampleDoorSys();
        lines[0] = c.line1;
        Read(lines);
        EXPECT_EQ(door.comPort, c.port);
        EXPECT_EQ(door.localMode, c.local);
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.comPortText, c.line1);
        EXPECT_EQ(TheDropImage().doorSys.baudText, "38400");
    }
}

// Switches are on only for a capital "Y" standing alone after trimming, so "y" and "YES" are off.
// Graphics likewise needs "GR", though its text is kept as "gr" when that was read. Dates get
// dashes and a two-digit year: "07/03/1993" becomes "07-03-93".
TEST_F(DoorSys, LetterCaseAndDateFormsOfConvertedLines) {
    struct Case {
        const char* line6;   // "Y" switch
        const char* line17;  // date of last call
        const char* line20;  // graphics
        const char* line38;  // error correction
        int16_t display;
        const char* date;
        const char* graphicsText;
        int16_t graphics;
        int16_t corrected;
    } cases[] = {
        {"Y", "07/03/93", "GR", "Y", -1, "07-03-93", "GR", -1, 1},
        {"y", "07-03-1993", "gr", "y", 0, "07-03-93", "gr", 0, 0},
        {"YES", "07/03/1993", "NG", "N", 0, "07-03-93", "NG", 0, 0},
        {" Y", "12-25-01", " GR ", "Y ", -1, "12-25-01", "GR", -1, 1},  // lines are trimmed first
        {"", "", "", "", 0, "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line17);
        auto lines = SampleDoorSys();
        lines[5] = c.line6;
        lines[16] = c.line17;
        lines[19] = c.line20;
        lines[37] = c.line38;
        Read(lines);
        EXPECT_EQ(door.localDisplay, c.display);
        EXPECT_EQ(door.lastCallDate, c.date);
        EXPECT_EQ(door.graphicsMode, c.graphics);
        EXPECT_EQ(door.graphicsText, c.graphicsText);
        EXPECT_EQ(door.errorCorrected, c.corrected);
    }
}

TEST_F(DoorSys, ShortFileLeavesTheRestEmptyAndTakesTheTimeOfReading) {
    auto lines = SampleDoorSys();
    lines.resize(10);
    lines[3] = "";  // no node number
    Read(lines, "\n");  // a Linux board writing LF only
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    EXPECT_EQ(door.nodeNumber, 0);
    EXPECT_EQ(door.city, "");
    EXPECT_EQ(door.securityLevel, 0);
    EXPECT_EQ(door.timesOn, 0);
    EXPECT_EQ(door.minutesAtEntry, 0);
    EXPECT_EQ(door.graphicsMode, 0);
    EXPECT_EQ(door.mainDirectory, "");
    EXPECT_EQ(door.genDirectory, "");
    EXPECT_EQ(door.errorCorrected, 0);
    EXPECT_EQ(door.messagesLeft, 0);
    EXPECT_EQ(door.userComment, "");
    EXPECT_EQ(door.logonTime, "14:07");
    EXPECT_EQ(door.logonMinute, 847);
}

// A 16-bit field ends at 32767, so 70000 is stored as -32768 rather than wrapping round to 4464.
// That marker must not reach the board: the writer puts back the text that was read, down to the "
// msgs" after the number.
TEST_F(DoorSys, NumberTooLargeForItsFieldIsMostNegativeAndGoesBackAsRead) {
    auto lines = SampleDoorSys();
    lines[14] = "70000";  // 32-bit level: fits
    lines[15] = "70000";  // 16-bit calls: does not
    lines[51] = "99999 msgs";
    std::string written = RoundTrip(lines);
    EXPECT_EQ(door.securityLevel, 70000);
    EXPECT_EQ(door.timesOn, INT16_MIN);
    EXPECT_EQ(door.messagesLeft, INT16_MIN);
    EXPECT_EQ(written, Join(lines));
}

TEST_F(DoorSys, UnchangedCallComesBackAsReadApartFromNormalisedForms) {
    auto lines = SampleDoorSys();
    EXPECT_EQ(RoundTrip(lines), Join(lines));

    auto read = SampleDoorSys();
    read[2] = "8N1";
    read[3] = " 03 ";
    read[14] = "+20";
    read[16] = "07/03/1993";
    read[23] = "   4";
    read[5] = "y";
    read[37] = "yes";
    auto expected = SampleDoorSys();
    expected[2] = "8";
    expected[3] = "3";
    expected[14] = "20";
    expected[16] = "07-03-93";
    // A small "y" was read as off, and off is written as "N": the switch comes back changed in
    // meaning, not just in letter case.
    expected[5] = "N";
    expected[37] = "N";
    EXPECT_EQ(RoundTrip(read), Join(expected));
}

TEST_F(DoorSys, LengthOfTheFileWrittenFollowsTheDirectoryLines) {
    auto full = SampleDoorSys();
    // Cuts a copy from the front of `full`, which has to stay unmodified for the later cases; they
    // edit copies of it.
    auto first = [&](size_t n) { return std::vector<std::string>(full.begin(), full.begin() + static_cast<long>(n)); };

    auto lines31 = first(31);
    auto expect32 = first(32);
    expect32[31] = "";
    EXPECT_EQ(RoundTrip(lines31), Join(expect32));

    // As many lines come back as were read, whatever the directory lines hold.
    auto lines40 = first(40);
    lines40[33] = "";
    EXPECT_EQ(RoundTrip(lines40), Join(lines40));

    // Here only the main directory is empty, and all 52 lines still come back.
    auto noMain = full;
    noMain[32] = "";
    EXPECT_EQ(RoundTrip(noMain), Join(noMain));

    auto lines34 = first(34);
    auto expect52 = full;
    for (size_t i = 34; i < 52; ++i) expect52[i] = i == 37 ? "N" : "";
    expect52[43] = "14:07";  // no logon time given: the time the door read the file
    for (size_t i : {40u, 41u, 45u, 46u, 47u, 48u, 50u, 51u}) expect52[i] = "0";
    EXPECT_EQ(RoundTrip(lines34), Join(expect52));
}

TEST_F(DoorSys, ChangedLevelAndMinutesLeftLandInLines15And19) {
    Read(SampleDoorSys());
    door.securityLevel = 10;
    door.minutesLeft = 42;
    door.minutesAtEntry = 99;  // not written: line 19 is the minutes left now
    WriteDoorSys();
    auto expected = SampleDoorSys();
    expected[14] = "10";
    expected[18] = "42";
    EXPECT_EQ(dir_.Read("DOOR.SYS"), Join(expected));
}

// The configured path and the name on disk differ in letter case. The writer has to replace the
// file that was found; a second file named DOOR.SYS beside it would make the list of names two
// entries long.
TEST_F(DoorSys, FileIsFoundAndWrittenUnderItsNameOnDisk) {
    dir_.Write("door.sys", Join(SampleDoorSys()));
    door.dropFilePath = dir_.path() + "/DOOR.SYS";
    ReadDoorSys();
    EXPECT_EQ(door.fullName, "JOHN Q PUBLIC");
    door.minutesLeft = 5;
    WriteDoorSys();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"door.sys"});
    EXPECT_NE(dir_.Read("door.sys").find("\r\n5\r\n"), std::string::npos);
}

// No file is written before the read, so opening it fails.
TEST_F(DoorSys, MissingFileIsReportedUnderLocation30) {
    EXPECT_THROW(ReadDoorSys(), ProgramEnd);
    EXPECT_EQ(door.dropFileType, 3);
    std::string log = dir_.Read("JAMBEX.ERR");
    EXPECT_NE(log.find("ERROR #  53  in Line 30  ON "), std::string::npos) << log;
}

TEST_F(DoorSys, FailedWriteBackIsReportedAndLeavesNoFileBehind) {
    Read(SampleDoorSys());
    dir_.Write("plain", "not a directory");
    // The first path lies in a directory that does not exist, the second treats a plain file as a
    // directory. The system refuses them for different reasons, yet both have to be logged under
    // the same error number.
    for (std::string path : {dir_.path() + "/GONE/DOOR.SYS", dir_.path() + "/plain/DOOR.SYS"}) {
        SCOPED_TRACE(path);
        door.dropFilePath = path;
        EXPECT_THROW(WriteDoorSys(), ProgramEnd);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    std::string log = dir_.Read("JAMBEX.ERR");
    // Counts the entries, since the log must gain one for each path and not be overwritten by the
    // second. Searching from `at + 1` steps past the match just found.
    size_t reports = 0;
    for (size_t at = log.find("ERROR #  76  in Line 9919  ON "); at != std::string::npos;
         at = log.find("ERROR #  76  in Line 9919  ON ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << log;
}

// The write runs in a forked child because the size limit applies to a whole process and would
// otherwise hold for the tests that follow.
TEST_F(DoorSys, WriteBackCutShortKeepsTheOldFileWhole) {
    const std::string old = Join(SampleDoorSys());
    Read(SampleDoorSys());
    door.securityLevel = 10;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new file may hold no more than 100 bytes: the write fails part way.
        signal(SIGXFSZ, SIG_IGN);
        // The limit covers each file the child writes, JAMBEX.ERR too, so the report looked for at
        // the end has to fit within the first 100 bytes of the log.
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteDoorSys();
        } catch (const ProgramEnd&) {
            // `_exit` leaves at once. Returning instead would let the child carry on with the
            // remaining tests and the fixture's clean-up as a second process beside the parent.
            _exit(0);
        }
        _exit(1);  // the write-back claimed success
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has meaning only if the child ended by itself, so a child killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir_.Read("DOOR.SYS"), old);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. A
    // partly written new file left behind would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DOOR.SYS", "JAMBEX.ERR"}));
    std::string log = dir_.Read("JAMBEX.ERR");
    EXPECT_NE(log.find("ERROR #  61  in Line 9919  ON "), std::string::npos) << log;
}

}  // namespace
