// DoorExit and ErrorReport in process: goodbye text, write-back dispatch,
// the "LOCAL" end, the error screen and the error log.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "core_fixture.h"
#include "core/door_context.h"
#include "support/error_log.h"
#include "framework/shutdown.h"
#include "framework/startup.h"
#include "framework/supervision.h"
#include "serial/com_port.h"

namespace {

using core_test::CoreTest;

const std::string kDoorSys = CrLfLines({"COM1:", "19200", "8", "2", "19200", "Y", "N", "N", "N",
                                        "Mary Smith", "Town", "555", "556", "pw", "20", "5",
                                        "01-01-26", "600", "10"});

// A DOOR.SYS call at `level`, the drop file in the board directory (the
// current directory), for the end to write back.
void DoorSysCall(const TempDir& dir, int32_t level) {
    dir.Write("DOOR.SYS", kDoorSys);
    door.dropFilePath = "DOOR.SYS";
    door.dropFileType = 3;
    door.securityLevel = level;
}

class ShutdownTest : public CoreTest {
protected:
    bool Exit(std::string_view mode) {
        return Ends([mode] { DoorExit(mode); });
    }
    void RemoteCaller(int16_t ansi) {
        OpenInheritedLine();
        door.programName = "Postrix";
        door.bbsName = "  Test BBS ";
        door.ansiDetected = ansi;
        door.localDisplay = -1;
    }
};

TEST_F(ShutdownTest, GoodbyeForAnAsciiCallerIsIndentedByTheMeasureText) {
    struct Case {
        const char* name;
        size_t indent;
    };
    // "Thank YOU FOR USING " is 20 characters: names of 5 and 7 give measures
    // of 25 and 27 (indents 28 and 26); 58 or more are cut to 78 (indent 1).
    const Case cases[] = {{"ABCDE", 28}, {"Postrix", 26}, {"", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseLine();
        RemoteCaller(0);
        door.programName = c.name;
        door.dropFileType = 5;
        EXPECT_TRUE(Exit("Y"));
        // "PLEASE WAIT WHILE Test BBS RELOADS." is 35: indent 22.
        std::string expected = "\r\n" + std::string(c.indent, ' ') + "Thank You For Using " + c.name +
                               "\r\n\r\n" + std::string(22, ' ') +
                               "Please wait while Test BBS reloads. \r\n";
        EXPECT_EQ(CallerReceived(), expected);
    }
    CloseLine();
    RemoteCaller(0);
    door.programName = std::string(60, 'P');
    door.dropFileType = 9;
    EXPECT_TRUE(Exit("y"));
    EXPECT_EQ(CallerReceived().substr(0, 24), "\r\n Thank You For Using P");
}

TEST_F(ShutdownTest, GoodbyeForAnAnsiCallerIsCentred) {
    RemoteCaller(-1);
    door.graphicsMode = -1;
    door.dropFileType = 5;
    EXPECT_TRUE(Exit("Y"));
    std::string got = CallerReceived();
    // 27 characters of plain text centre at column 26; 35 at column 22.
    EXPECT_NE(got.find(";26f\x1b[1;33;40mThank You For Using"), std::string::npos) << got;
    EXPECT_NE(got.find("Postrix"), std::string::npos);
    EXPECT_EQ(got.find("^"), std::string::npos);
    EXPECT_NE(got.find(";22f\x1b[1;36;40mPlease wait while"), std::string::npos) << got;
    EXPECT_EQ(got.find("|"), std::string::npos);
}

TEST_F(ShutdownTest, QuietModesSayNothingAndTheLineIsReleased) {
    for (const char* mode : {"N", "", "yes"}) {
        SCOPED_TRACE(mode);
        CloseLine();
        RemoteCaller(0);
        door.dropFileType = 5;
        EXPECT_TRUE(Exit(mode));
        EXPECT_EQ(CallerReceived(), "");
        EXPECT_FALSE(ComIsOpen());
    }
}

TEST_F(ShutdownTest, TypesWithoutWriteBackLeaveTheDropFileAlone) {
    for (int16_t type : {int16_t{5}, int16_t{9}, int16_t{11}}) {
        SCOPED_TRACE(type);
        dir.Write("DOOR.SYS", kDoorSys);
        door.dropFilePath = "DOOR.SYS";
        door.dropFileType = type;
        door.localMode = 1;
        door.securityLevel = 99;
        pc::ResetScreen();
        EXPECT_TRUE(Exit("N"));
        EXPECT_EQ(dir.Read("DOOR.SYS"), kDoorSys);
        EXPECT_EQ(ScreenText().find("Error writing System File!!"), std::string::npos);
    }
}

TEST_F(ShutdownTest, TypeOutsideTheTableShowsTheWriteErrorScreen) {
    for (int16_t type : {int16_t{0}, int16_t{99}, int16_t{-1}}) {
        SCOPED_TRACE(type);
        pc::ResetScreen();
        door.dropFileType = type;
        door.localMode = 1;
        auto before = clock.Monotonic();
        EXPECT_TRUE(Exit("N"));
        EXPECT_TRUE(BannerShown());
        EXPECT_EQ(TextAt(20, 20, 27), "Error writing System File!!");
        EXPECT_GE(clock.Monotonic() - before, std::chrono::milliseconds(3900));
        EXPECT_TRUE(errlog::OneTraceWith(ErrorLog(), {"Error writing System File!!"})) << ErrorLog();
        std::remove(dir.File("JAMBEX.ERR").c_str());
    }
}

TEST_F(ShutdownTest, DoorSysIsWrittenBack) {
    DoorSysCall(dir, 42);
    door.localMode = 1;
    EXPECT_TRUE(Exit("N"));
    EXPECT_NE(dir.Read("DOOR.SYS"), kDoorSys);
    EXPECT_NE(dir.Read("DOOR.SYS").find("\r\n42\r\n"), std::string::npos);
}

// "LOCAL" as a word of the command line, in any case, is a local run with
// no write-back; inside a path it is no switch.
TEST_F(ShutdownTest, LocalAsAWordEndsWithoutWriteBack) {
    struct Case {
        const char* tail;
        bool local;
    };
    for (const Case& c : {Case{"LOCAL", true}, Case{"board.cfg local", true},
                          Case{"/bbs/Locals/board.cfg", false}, Case{"/usr/local/etc/board.cfg fd", false}}) {
        SCOPED_TRACE(c.tail);
        CloseLine();
        RemoteCaller(0);
        SetCommandTail(c.tail);
        DoorSysCall(dir, 99);
        pc::ResetScreen();
        EXPECT_TRUE(Exit("Y"));
        EXPECT_EQ(ScreenText().find("Returning you to DOS") != std::string::npos, c.local);
        EXPECT_EQ(CallerReceived().empty(), c.local);
        EXPECT_EQ(dir.Read("DOOR.SYS") == kDoorSys, c.local);
        EXPECT_FALSE(ComIsOpen());
    }
}

// The caller hangs up during the goodbye: the carrier event runs the quiet
// end from inside the send, which writes back once and ends; the goodbye
// never resumes.
TEST_F(ShutdownTest, CarrierLossDuringTheGoodbyeCompletesTheShutdownOnce) {
    DoorSysCall(dir, 42);
    RemoteCaller(0);
    SetCarrierLossHandler([] { CheckCarrier(); });
    ArmCarrierEvent();
    HangUpCaller();
    EXPECT_TRUE(Exit("Y"));
    EXPECT_NE(ScreenText().find("Carrier Lost ... Loading   Test BBS"), std::string::npos);
    EXPECT_EQ(ScreenText().find("Please wait"), std::string::npos);
    EXPECT_FALSE(ComIsOpen());
    std::string once = dir.Read("DOOR.SYS");
    EXPECT_NE(once.find("\r\n42\r\n"), std::string::npos);

    // The same context written by a plain quiet end gives the same file.
    dir.Write("DOOR.SYS", kDoorSys);
    door.localMode = 1;
    EXPECT_TRUE(Exit("N"));
    EXPECT_EQ(dir.Read("DOOR.SYS"), once);
}

// A caller who stops reading while the door sends: after a minute in which
// the line takes nothing, the door ends as for a hang-up, the drop file
// written back. (The fake clock lets the minute pass at once.)
TEST_F(ShutdownTest, ACallerWhoStopsReadingIsDroppedAfterAMinuteAndTheDropFileWrittenBack) {
    DoorSysCall(dir, 42);
    RemoteCaller(0);
    SetCarrierLossHandler([] { CheckCarrier(); });
    ArmCarrierEvent();
    const auto before = clock.Monotonic();
    EXPECT_TRUE(Ends([] { ComSend(std::string(size_t{4} << 20, 'x')); }));
    EXPECT_GE(clock.Monotonic() - before, std::chrono::seconds(60));
    EXPECT_LT(clock.Monotonic() - before, std::chrono::seconds(62));
    EXPECT_NE(ScreenText().find("Carrier Lost ... Loading   Test BBS"), std::string::npos);
    EXPECT_NE(dir.Read("DOOR.SYS").find("\r\n42\r\n"), std::string::npos);
    EXPECT_FALSE(ComIsOpen());
}

class ErrorReportTest : public CoreTest {
protected:
    bool Report(int16_t location, int16_t code) {
        return Ends([=] { ErrorReport(location, code); });
    }
};

TEST_F(ErrorReportTest, MessageTable) {
    EXPECT_EQ(ErrorMessage(53), "File not found");
    EXPECT_EQ(ErrorMessage(62), "Input Past End");
    EXPECT_EQ(ErrorMessage(75), "Path/File access error");
    EXPECT_EQ(ErrorMessage(76), "Path not found");
    EXPECT_EQ(ErrorMessage(1), "NEXT without FOR");
    for (int code : {0, 8, 12, 51, 77, 255, -1}) EXPECT_EQ(ErrorMessage(static_cast<int16_t>(code)), "Undefined error");
}

TEST_F(ErrorReportTest, ScreenAndLogLine) {
    EXPECT_TRUE(Report(30, 53));
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(TextAt(20, 20, 14), "File not found");
    EXPECT_TRUE(AttrIs(20, 20, 14, 140));  // blinking light red on black
    EXPECT_EQ(TextAt(20, 34, 17), "  Aborting.......");
    EXPECT_TRUE(AttrIs(20, 34, 17, 15));
    // Written after the 2-second pause.
    EXPECT_EQ(ErrorLog(), "Jambex: ERROR #  53  in Line 30  ON 12-21-2026 AT 14:05:10\r\n");
}

TEST_F(ErrorReportTest, LinesAppendWithPrintedNumbers) {
    dir.Write("JAMBEX.ERR", "earlier line\r\n");
    clock.Set(core_test::At(7, 3, 1, 2));
    EXPECT_TRUE(Report(-5, 8));
    EXPECT_EQ(TextAt(20, 20, 15), "Undefined error");
    EXPECT_EQ(ErrorLog(),
              "earlier line\r\nJambex: ERROR #  8  in Line-5  ON 12-02-2026 AT 07:03:02\r\n");
}

TEST_F(ErrorReportTest, PauseIsTwoSecondsOrUntilALocalKey) {
    auto before = clock.Monotonic();
    EXPECT_TRUE(Report(1, 5));
    auto paused = clock.Monotonic() - before;
    EXPECT_GE(paused, std::chrono::milliseconds(1900));

    pc::InjectLocalKeyForTest("x");
    before = clock.Monotonic();
    EXPECT_TRUE(Report(1, 5));
    EXPECT_LT(clock.Monotonic() - before, std::chrono::milliseconds(1000));
    while (pc::LocalKeyWaiting()) pc::ReadLocalKey();
}

TEST_F(ErrorReportTest, NoWriteBackAndTheLineIsClosed) {
    DoorSysCall(dir, 99);
    OpenInheritedLine();
    EXPECT_TRUE(Report(9919, 61));
    EXPECT_EQ(dir.Read("DOOR.SYS"), kDoorSys);
    EXPECT_FALSE(ComIsOpen());
    EXPECT_EQ(CallerReceived(), "");
}

TEST_F(ErrorReportTest, UnwritableLogStillEndsTheProgram) {
    ASSERT_EQ(mkdir(dir.File("JAMBEX.ERR").c_str(), 0755), 0);
    EXPECT_TRUE(Report(30, 53));
    EXPECT_EQ(TextAt(20, 20, 14), "File not found");
}

}  // namespace
