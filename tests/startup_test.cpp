// Start-up in process: command line and switches, configuration lines,
// reader choice, local mode, refusals, and the ANSI probe.
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "core_fixture.h"
#include "os/config_file.h"
#include "core/door_context.h"
#include "support/error_log.h"
#include "framework/command_line.h"
#include "framework/detect_ansi.h"
#include "framework/startup.h"

namespace {

using core_test::CoreTest;

// Runs start-up inside the test process. The door record and the error log outlive a single start,
// so tests that start more than once reset or remove them in between.
class StartupTest : public CoreTest {
protected:
    // True means the door ended during start-up; false means StartDoor returned and the door would
    // go on. The tail has to be set first because StartDoor takes its arguments from it.
    bool Start(const std::string& tail) {
        SetCommandTail(tail);
        return Ends([] { StartDoor(); });
    }
    // Writes the four fixed lines: drop file path, board name, and the sysop's first and last
    // name. The names are padded with blanks so that trimming is tested too. The extra text is
    // appended as it is and needs its own line ends.
    void WriteConfig(const std::string& dropLine, const std::string& extra = "") {
        dir.Write("board.cfg", CrLfLines({dropLine, "  Test BBS  ", " Jane ", " Doe "}) + extra);
    }
    // The location number of the one error-log line, -1 when there is none.
    int LoggedLocation(int code) { return errlog::LoggedLocation(ErrorLog(), code); }
    bool OneTraceWith(const std::vector<std::string>& parts) { return errlog::OneTraceWith(ErrorLog(), parts); }
};

TEST_F(StartupTest, CommandTailIsTrimmedUpperCasedAndEndsAtCarriageReturn) {
    // Text after the carriage return is dropped. The words keep their case in args, because the
    // first is a path, while switchText holds the upper-cased rest without that path.
    SetCommandTail("   board.cfg fd\rignored");
    EXPECT_EQ(DoorCommandLine().args, (std::vector<std::string>{"board.cfg", "fd"}));
    EXPECT_EQ(DoorCommandLine().switchText, "FD");
    EXPECT_TRUE(DoorCommandLine().fd);
}

// Switches are read before the configuration file is opened; the missing
// file then ends start-up with an error report. The path is the first word
// as given; the switches count only as whole words after it.
TEST_F(StartupTest, SwitchesAreWholeWordsAfterThePath) {
    struct Case {
        const char* tail;
        const char* irqEnv;
        int16_t irq;
        int16_t fossil;
        const char* commandLine;
    };
    // The IRQ is read from a word after the path, with or without a slash: "/10" gives 10, "12*"
    // gives 12, and "/a" has no digits and gives 0. "/%irq%" is first replaced from the
    // environment, whatever the case of the name. FD counts in any case, but not as part of "xfd"
    // or of a directory name.
    const Case cases[] = {
        {"board.cfg", nullptr, 0, 0, "board.cfg"},
        {"board.cfg /10", nullptr, 10, 0, "board.cfg"},
        {"board.cfg /5 x", nullptr, 5, 0, "board.cfg"},
        {"board.cfg /a", nullptr, 0, 0, "board.cfg"},
        {"board.cfg /%irq%", "7", 7, 0, "board.cfg"},
        {"board.cfg 12*", nullptr, 12, 0, "board.cfg"},
        {"board.cfg fd", nullptr, 0, 1, "board.cfg"},
        {"/bbs/fd/board.cfg", nullptr, 0, 0, "/bbs/fd/board.cfg"},
        {"/bbs/fdoors/board.cfg /5", nullptr, 5, 0, "/bbs/fdoors/board.cfg"},
        {"board.cfg xfd", nullptr, 0, 0, "board.cfg"},
        {"  board.cfg   /3 Fd", nullptr, 3, 1, "board.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // Without this, an IRQ or FD switch found in one case would still be set in the next.
        ResetDoorContext();
        // The start time is checked to the second, so the clock is put back for each case.
        clock.Set(core_test::At(14, 5, 9));
        if (c.irqEnv) setenv("IRQ", c.irqEnv, 1);
        EXPECT_TRUE(Start(c.tail));
        // Removed at once so that the value reaches no later case.
        unsetenv("IRQ");
        EXPECT_EQ(door.irq, c.irq);
        EXPECT_EQ(door.fossilMode, c.fossil);
        EXPECT_EQ(door.commandLine, c.commandLine);
        EXPECT_EQ(door.crlf, "\r\n");
        EXPECT_EQ(door.escChar, "\x1b");
        EXPECT_EQ(door.backspaceChar, "\b");
        EXPECT_EQ(door.spaceChar, " ");
        // 14:05 is 845 minutes after midnight. The key timer below counts seconds instead:
        // 14:05:09 is 50709.
        EXPECT_EQ(door.doorStartMinute, 14 * 60 + 5);
        EXPECT_EQ(door.lastKeyTime, 14 * 3600 + 5 * 60 + 9);
    }
}

TEST_F(StartupTest, MissingAndShortConfigurationFilesAreReported) {
    // Nothing has been written yet, so opening the file fails with error 53 at location 2202.
    EXPECT_TRUE(Start("board.cfg"));
    EXPECT_EQ(LoggedLocation(53), 2202);
    EXPECT_TRUE(OneTraceWith({"Configuration file \"board.cfg\": File not found"})) << ErrorLog();
    EXPECT_NE(ScreenText().find("File not found"), std::string::npos);

    // Reports are appended, and LoggedLocation looks for a single line, so the first report has to
    // go.
    std::remove(dir.File("JAMBEX.ERR").c_str());
    // With three lines the fourth read runs past the end: error 62 at location 2203. The file must
    // be closed again, hence the null ConfigFile below.
    dir.Write("board.cfg", CrLfLines({"DOOR.SYS", "Test BBS", "Jane"}));
    ResetDoorContext();
    EXPECT_TRUE(Start("board.cfg"));
    EXPECT_EQ(LoggedLocation(62), 2203);
    EXPECT_TRUE(OneTraceWith({"Configuration file \"board.cfg\": fewer than four lines"})) << ErrorLog();
    EXPECT_EQ(ConfigFile(), nullptr);
}

TEST_F(StartupTest, EmptyCommandLineIsRefusedWithATrace) {
    EXPECT_TRUE(Start("   "));
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(TextAt(20, 20, 41), "No Configuration File Has Been Specified!");
    EXPECT_TRUE(OneTraceWith({"No Configuration File Has Been Specified! (configuration argument \"\")"}))
        << ErrorLog();
    // The refusal comes before any attempt to open a file, so no error 53 is logged.
    EXPECT_EQ(LoggedLocation(53), -1);
}

TEST_F(StartupTest, ConfigurationLinesAndEnvironmentTokens) {
    setenv("PCBDIR", "bbs/Nodes", 1);
    setenv("PCBNODE", "3", 1);
    // Token names match in any case, and an unset variable such as PCBDRIVE becomes empty text. A
    // token is replaced once: the first %PCBNODE% becomes 3 and the second stays as written.
    WriteConfig("  %pcbdrive%%pcbdir%/%PCBNODE%/%PCBNODE%/door.sys ");
    // The file was written as board.cfg, so opening it ignores case.
    EXPECT_TRUE(Start("BOARD.CFG"));  // the drop file does not exist
    // The upper-casing applies to the file name; the directory keeps the "Nodes" it got from the
    // environment.
    EXPECT_EQ(door.dropFilePath, "bbs/Nodes/3/%PCBNODE%/DOOR.SYS");
    EXPECT_EQ(door.bbsName, "Test BBS");
    EXPECT_EQ(door.sysopFirstName, "Jane");
    EXPECT_EQ(door.sysopLastName, "Doe");
    EXPECT_EQ(door.sysopName, "Jane Doe");
    EXPECT_EQ(LoggedLocation(53), 30);
    // The trace shows the path as configured; the door context keeps it upper-cased.
    EXPECT_TRUE(OneTraceWith({"Drop file \"bbs/Nodes/3/%PCBNODE%/door.sys\" not found"})) << ErrorLog();
}

// Each reader reports its own missing drop file with its own location
// number, which shows which reader the path selected.
TEST_F(StartupTest, ReaderIsChosenByTheEndOfThePath) {
    struct Case {
        const char* path;
        int location;
    };
    // DOOR.SYS and USERINFO.DAT both report location 30, so these cases cannot tell the two apart.
    // "dorinfo/door.sys" shows that a directory name does not decide the choice, and
    // "x/dorinfo3.def" that neither case nor the digit matters.
    const Case cases[] = {
        {"PCBOARD.SYS", 50},        {"DOOR.SYS", 30},          {"CALLINFO.BBS", 20},
        {"CHAIN.TXT", 130},         {"DORINFO1.DEF", 40},      {"SFDOORS.DAT", 120},
        {"USERINFO.DAT", 30},       {"GTUSER.BBS", 45},        {"TRIBBS.SYS", 73},
        {"dorinfo/door.sys", 30},   {"x/dorinfo3.def", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Leaves this case's report as the only one in the log.
        std::remove(dir.File("JAMBEX.ERR").c_str());
        ResetDoorContext();
        WriteConfig(c.path);
        EXPECT_TRUE(Start("board.cfg"));
        EXPECT_EQ(LoggedLocation(53), c.location);
    }
}

TEST_F(StartupTest, UnknownDropFileNameIsRefusedWithATrace) {
    // A name that no reader handles. The trace has to quote both this path and the configuration
    // file, so that the sysop can see which entry to correct.
    WriteConfig("DROP.XYZ");
    EXPECT_TRUE(Start("board.cfg"));
    std::string screen = ScreenText();
    EXPECT_NE(screen.find("Configuration ERROR!  You Must Specify The Path To One Of The Following:"),
              std::string::npos);
    EXPECT_NE(screen.find("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,"),
              std::string::npos);
    EXPECT_NE(screen.find("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS"),
              std::string::npos);
    EXPECT_TRUE(OneTraceWith({"Configuration ERROR!", "\"DROP.XYZ\"", "\"board.cfg\""})) << ErrorLog();
    EXPECT_EQ(ConfigFile(), nullptr);
}

TEST_F(StartupTest, GtUserLinesFiveAndSix) {
    WriteConfig("GTUSER.BBS", CrLfLines({"3", "7", "setting"}));
    EXPECT_TRUE(Start("board.cfg"));
    EXPECT_EQ(door.comPortText, "3");
    EXPECT_EQ(door.comPort, 3);
    EXPECT_EQ(door.nodeNumber, 7);

    ResetDoorContext();
    // Without the two lines, port and node are both 1.
    WriteConfig("GTUSER.BBS");
    EXPECT_TRUE(Start("board.cfg"));
    EXPECT_EQ(door.comPort, 1);
    EXPECT_EQ(door.nodeNumber, 1);

    ResetDoorContext();
    // Zero and negative numbers are not accepted and fall back to 1 as well.
    WriteConfig("GTUSER.BBS", CrLfLines({"0", "-2"}));
    EXPECT_TRUE(Start("board.cfg"));
    EXPECT_EQ(door.comPort, 1);
    EXPECT_EQ(door.nodeNumber, 1);
}

TEST_F(StartupTest, CommandLineLocalModeWithoutConfigurationFile) {
    // False because start-up returns normally: local mode needs neither a configuration nor a drop
    // file, and the caller's details are filled with fixed values.
    EXPECT_FALSE(Start("local"));
    EXPECT_EQ(ConfigFile(), nullptr);
    EXPECT_EQ(door.fullName, "SysOp");
    EXPECT_EQ(door.firstName, "SysOp");
    EXPECT_EQ(door.minutesAtEntry, 999);
    EXPECT_EQ(door.timesOn, 1);
    EXPECT_EQ(door.bbsName, "Local");
    EXPECT_EQ(door.comPort, 1);
    EXPECT_EQ(door.isSysop, 1);
    EXPECT_EQ(door.localMode, 1);
    EXPECT_EQ(door.nodeNumber, 1);
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_EQ(door.ansiDetected, -1);
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.logonTime, "14:05");
    // 14:05 from the test clock: 14 * 60 + 5 = 845.
    EXPECT_EQ(door.logonMinute, 845);
    // Month, day and year without separators, for 21 December 2026.
    EXPECT_EQ(door.lastCallDate, "122126");
    EXPECT_EQ(door.connectSpeed, "LOCAL");
    EXPECT_EQ(door.portSpeed, "LOCAL");
    // Type 0 stands for no drop file, so there is nothing to write back later.
    EXPECT_EQ(door.dropFileType, 0);
    EXPECT_EQ(door.securityLevel, 0);
    EXPECT_EQ(door.minutesLeft, 999);
    EXPECT_FALSE(ComIsOpen());
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
}

TEST_F(StartupTest, CommandLineLocalModeKeepsANamedConfigurationOpenForTheSettings) {
    WriteConfig("DOOR.SYS", CrLfLines({"25", "LOW"}));
    EXPECT_FALSE(Start("board.cfg LOCAL"));
    ASSERT_NE(ConfigFile(), nullptr);
    std::string line;
    // The four fixed lines have already been read past, so the next read gives the first setting.
    // The board name still stays "Local", not the one in the file.
    ASSERT_TRUE(ReadConfigLine(line));
    EXPECT_EQ(line, "25");
    EXPECT_EQ(door.bbsName, "Local");
    EXPECT_EQ(door.dropFileType, 0);

    // "LOCAL" inside the path is no switch: a call, which reads the
    // configuration and looks for its drop file.
    ResetDoorContext();
    ASSERT_EQ(mkdir(dir.File("local").c_str(), 0755), 0);
    dir.Write("local/door.cfg", CrLfLines({"DOOR.SYS", "B", "C", "D", "30"}));
    // True here: the run counts as a call and ends because DOOR.SYS is missing. The type is
    // already 3, as it is set before the reader fails.
    EXPECT_TRUE(Start("local/door.cfg"));
    EXPECT_EQ(door.bbsName, "B");
    EXPECT_EQ(door.dropFileType, 3);
}

TEST_F(StartupTest, DosVersionBelowThreeIsRefused) {
    // Version 2.11, just below the limit. It stays in force for both starts in this test.
    SetDosVersionForTest(2, 11);
    // The version is checked before local mode is set up, so even "LOCAL" is refused.
    EXPECT_TRUE(Start("LOCAL"));
    std::string screen = ScreenText();
    EXPECT_NE(screen.find("This Program Requires The Use Of DOS 3.x And Above!!"), std::string::npos);
    EXPECT_NE(screen.find("Returning you to DOS"), std::string::npos);
    EXPECT_EQ(door.fullName, "");  // nothing of local mode was set
    EXPECT_TRUE(OneTraceWith({"This Program Requires The Use Of DOS 3.x And Above!!"})) << ErrorLog();

    // Without "LOCAL" the quiet end finds no drop file to write back.
    std::remove(dir.File("JAMBEX.ERR").c_str());
    pc::ResetScreen();
    EXPECT_TRUE(Start("board.cfg"));
    EXPECT_EQ(TextAt(20, 20, 27), "Error writing System File!!");
    // The traces come oldest first: the refusal, then the failed write-back, since no drop file
    // type had been set.
    const std::vector<std::string> traces = errlog::Traces(ErrorLog());
    ASSERT_EQ(traces.size(), 2u) << ErrorLog();
    EXPECT_EQ(traces[0], "This Program Requires The Use Of DOS 3.x And Above!!");
    EXPECT_EQ(traces[1], "Error writing System File!! No drop file was read to write back");
}

// DOOR.SYS of a local call: start-up returns without a line, the
// configuration positioned after its four lines.
TEST_F(StartupTest, DropFileReportingALocalCallOpensNoLine) {
    // Here it is the drop file that makes the call local, with COM0 and LOCAL in place of a port
    // and a speed. There is no LOCAL switch on the command line.
    dir.Write("DOOR.SYS", CrLfLines({"COM0:", "LOCAL", "8", "1", "LOCAL", "Y", "N", "N", "N",
                                     "John Q Public", "Town", "", "", "pw", "20", "5"}));
    WriteConfig("door.sys", CrLfLines({"25"}));
    EXPECT_FALSE(Start("board.cfg"));
    EXPECT_EQ(door.dropFileType, 3);
    EXPECT_EQ(door.localMode, 1);
    // The first word of "John Q Public".
    EXPECT_EQ(door.firstName, "John");
    EXPECT_FALSE(ComIsOpen());
    ASSERT_NE(ConfigFile(), nullptr);
    std::string line;
    ASSERT_TRUE(ReadConfigLine(line));
    EXPECT_EQ(line, "25");
}

TEST_F(StartupTest, InheritedLineIsOpenedAndTheCarrierEventArmed) {
    // The caller has to be connected before start-up, because FD makes the door take over a line
    // that is already open.
    ConnectCaller();
    dir.Write("DOOR.SYS", CrLfLines({"COM1:", "19200", "8", "2", "19200", "N", "N", "N", "N",
                                     "Mary Smith", "Town", "", "", "pw", "20", "5", "01-01-26",
                                     "600", "10"}));
    WriteConfig("DOOR.SYS");
    EXPECT_FALSE(Start("board.cfg FD"));
    EXPECT_EQ(door.localMode, 0);
    EXPECT_EQ(door.fossilStatus, kFossilSignature);
    EXPECT_TRUE(ComIsOpen());
    // localDisplay is off here: the time was still worked out for the first pass.
    EXPECT_EQ(door.minutesLeft, 10);

    // The armed event ends the door quietly once the caller is gone.
    HangUpCaller();
    // Sending after the hang-up must end the door through the armed carrier event and not simply
    // return.
    EXPECT_TRUE(Ends([] { ComSend("x"); }));
}

class DetectAnsiTest : public CoreTest {};

TEST_F(DetectAnsiTest, LocalCallIsAnsiAtOnce) {
    // No line is opened in this test, so the result can come from local mode alone.
    door.localMode = 1;
    DetectAnsi();
    EXPECT_EQ(door.ansiDetected, -1);
}

TEST_F(DetectAnsiTest, OnlyAnAnswerAfterTheProbeCounts) {
    OpenInheritedLine();
    // Bytes that were there before the probe are purged with it.
    SendToDoor("\x1b[24;80R");
    // The report sent above looks like a valid answer but came too early, so it must not count.
    // The caller receives a blank followed by the cursor position request.
    DetectAnsi();
    EXPECT_EQ(door.ansiDetected, 0);
    EXPECT_EQ(CallerReceived(), " \x1b[6n");

    // A silent terminal leaves what the drop-file reader said.
    door.ansiDetected = -1;
    DetectAnsi();
    EXPECT_EQ(door.ansiDetected, -1);
}

// Real time: the caller answers the probe, and the rest of its report
// arrives after the 2-second pause.
TEST_F(DetectAnsiTest, AnswerInPiecesSetsAnsiAndDoesNotLeakIntoInput) {
    // Back to the real clock: the other thread sleeps in real time, while on the test clock the
    // probe's pause would be over at once.
    pc::SetClock(nullptr);
    OpenInheritedLine();
    // Copied into a local so that the thread captures the number and not the fixture.
    int fd = callerFd;
    std::thread caller([fd] {
        std::string got;
        char b[64];
        // The request may arrive in pieces, so what has come is collected until the whole sequence
        // is there.
        while (got.find("\x1b[6n") == std::string::npos) {
            ssize_t n = recv(fd, b, sizeof b, 0);
            // A closed or failed line ends the thread, so the join below cannot wait for ever.
            if (n <= 0) return;
            got.append(b, static_cast<size_t>(n));
        }
        (void)!send(fd, "\x1b[", 2, 0);
        // 2300 ms is longer than the 2-second pause, so "24;80R" arrives after the first two bytes
        // have already been seen as an answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        (void)!send(fd, "24;80R", 6, 0);
    });
    DetectAnsi();
    // A thread must be joined before its object goes away, and by then the rest of the report has
    // been sent.
    caller.join();
    EXPECT_EQ(door.ansiDetected, -1);
    // A marker key: if the late part had leaked into the input, the first byte read would be '2'
    // and not 'K'.
    SendToDoor("K");
    // The five-second limit turns a lost key into a failed check instead of an endless wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ComWaiting() == 0 && std::chrono::steady_clock::now() < until)
        pc::WaitForInput(pc::CurrentClock().Monotonic() + std::chrono::milliseconds(100));
    EXPECT_EQ(ComRead(), 'K');
}

}  // namespace
