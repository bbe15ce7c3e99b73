// Whole calls through the real door, as a board makes them: the three
// decisions and the exempt caller, an ANSI and a plain caller, local calls
// (a drop file that says so, and "LOCAL" on the command line), the caller on
// a serial device, and a caller who hangs up at the title prompt.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using board::Attr;
using board::CallerScreen;
using board::DoorSysLines;
using board::LevelName;
using board::Lines;
constexpr auto npos = std::string::npos;

// Lines of the DOOR.SYS written back equal those read except the level
// (line 15) and the minutes left (line 19, one minute may have passed).
void ExpectDoorSysBack(const TempDir& dir, const std::vector<std::string>& original, int level) {
    std::vector<std::string> written = Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), original.size());
    for (size_t i = 0; i < written.size(); ++i) {
        if (i == 14) {
            EXPECT_EQ(written[i], std::to_string(level));
        } else if (i == 18) {
            EXPECT_TRUE(written[i] == "60" || written[i] == "59") << written[i];
        } else {
            EXPECT_EQ(written[i], original[i]) << "line " << i + 1;
        }
    }
}

struct Decision {
    const char* name;
    int level, calls, messages;
    board::Settings settings;
    std::string ratioText;
    int newLevel;
    std::string levelName;             // item 12 of userinfo.dat afterwards
    std::vector<std::string> changes;  // activity lines after the "executed" one
    std::string row12;                 // empty: the caller is outside the rule
};

void PrintTo(const Decision& d, std::ostream* os) { *os << d.name; }

board::Settings ExcellentBelowNormal() {
    board::Settings s;
    s.excellentLevel = 15;
    return s;
}

class DecisionTest : public ::testing::TestWithParam<Decision> {};

TEST_P(DecisionTest, LevelScreenLogAndDropFile) {
    const Decision& d = GetParam();
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS", d.settings);
    const std::vector<std::string> doorSys = DoorSysLines(d.level, d.calls, d.messages);
    dir.Write("DOOR.SYS", board::Join(doorSys));
    const bool below = d.row12.rfind("To Qualify", 0) == 0;

    board::CallResult r = board::RunCall(dir, {.answerAnsi = true, .titlePrompt = below});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    EXPECT_EQ(r.received.find(board::kTitleScrMark) != npos, below);

    CallerScreen screen(r.received);
    EXPECT_EQ(screen.Find(" Postrix  v1.2"), 1) << screen.Row(1);
    if (d.row12.empty()) {
        EXPECT_EQ(r.received.find("Posting Ratio"), npos);
    } else {
        int col = 0;
        ASSERT_EQ(screen.Find(" Your Current Posting Ratio Is: " + d.ratioText + " ", &col), 10)
            << screen.Row(10);
        EXPECT_EQ(screen.Attr(10, col), Attr(14, below ? 4 : 1));
        EXPECT_EQ(screen.Find("  A Posting Ratio of 25 Messages per 100 Logons or  25%  Has Been Established"), 5)
            << screen.Row(5);
        EXPECT_EQ(screen.Attr(5, 52), Attr(14, 1));
        EXPECT_EQ(screen.Find(d.row12), 12) << screen.Row(12);
        if (below) {
            EXPECT_EQ(screen.Row(12).substr(69, 4), " 5% ");
            EXPECT_EQ(screen.Attr(12, 70), Attr(14, 4));
        }
    }
    EXPECT_NE(screen.Find("Thank You For Using Postrix"), 0);
    EXPECT_NE(screen.Find("Please wait while Test Board reloads."), 0);

    ExpectDoorSysBack(dir, doorSys, d.newLevel);
    EXPECT_EQ(LevelName(dir), d.levelName);
    std::vector<std::string> log = board::ActivityLog(dir, "ACTIVITY.001");
    ASSERT_EQ(log.size(), 1 + d.changes.size());
    EXPECT_TRUE(board::IsExecutedLine(log[0], d.ratioText)) << log[0];
    for (size_t i = 0; i < d.changes.size(); ++i) EXPECT_EQ(log[i + 1], d.changes[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Call, DecisionTest,
    ::testing::Values(
        Decision{"BelowTheRatioIsReduced", 15, 60, 12, {}, "20%", 10, "RESTRICTED",
                 {board::ChangeLine("reduced", "RESTRICTED", 10)},
                 "To Qualify For More Access You Must Increase Your Post Ratio By"},
        Decision{"AtTheRatioIsRaisedToNormal", 15, 60, 15, {}, "25%", 20, "NORMAL",
                 {board::ChangeLine("increased", "NORMAL", 20)},
                 "Thank You JOHN CALLER For Your Participation!"},
        Decision{"FiftyIsRaisedToExcellentThenNormal", 12, 60, 30, ExcellentBelowNormal(), "50%",
                 20, "NORMAL",
                 {board::ChangeLine("increased", "EXCELLENT", 15),
                  board::ChangeLine("increased", "NORMAL", 20)},
                 "Thank You JOHN CALLER For Your Excellent Participation!"},
        Decision{"ExemptIsLeftAlone", 100, 60, 0, {}, "0%", 100, board::kOldLevelName, {}, ""}),
    [](const ::testing::TestParamInfo<Decision>& p) { return std::string(p.param.name); });

// A caller whose terminal does not answer the probe: the plain title, no
// cursor positioning, and the goodbye indented by blanks.
TEST(Call, PlainCallerGetsPlainText) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::vector<std::string> doorSys = DoorSysLines(15, 60, 12);
    dir.Write("DOOR.SYS", board::Join(doorSys));

    board::CallResult r = board::RunCall(dir, {.answerAnsi = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.received.find(board::kTitleBbsMark), npos);
    EXPECT_EQ(r.received.find(board::kTitleScrMark), npos);
    EXPECT_FALSE(std::regex_search(r.received, std::regex("\x1b\\[\\d+;\\d+f"))) << r.received;
    EXPECT_EQ(r.received.find("\x1b[1;33;"), npos);  // no colour
    EXPECT_NE(r.received.find(" Your Current Posting Ratio Is: 20% "), npos);
    EXPECT_NE(r.received.find(std::string(26, ' ') + "Thank You For Using Postrix\r\n"), npos);
    EXPECT_NE(r.received.find(std::string(22, ' ') + "Please wait while Test Board reloads."), npos);
    ExpectDoorSysBack(dir, doorSys, 10);
    EXPECT_EQ(LevelName(dir), "RESTRICTED");
}

// The sysop's terminal as the door left it (the door's screen, scrolled up
// one line by the shell's line below it).
CallerScreen SysopScreen(const DoorProcess& door) { return CallerScreen(door.SysopOutput()); }

// DOOR.SYS names no COM port: a local call at the sysop's keyboard. Nothing
// goes to the line; the drop file is written back.
TEST(Call, LocalCallFromTheDropFileRunsOnTheSysopsScreen) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::vector<std::string> doorSys = DoorSysLines(15, 60, 12, "COM0:");
    dir.Write("DOOR.SYS", board::Join(doorSys));

    DoorOptions o;
    o.args = {"postrix.cfg"};
    o.workDir = dir.path();
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_TRUE(door.WaitSysop("CONTINUE", 20s)) << door.SysopOutput();
    EXPECT_NE(SysopScreen(door).Find(board::kTitleScrMark), 0);
    door.SendSysop("\r");
    ASSERT_EQ(door.Wait(30s), 0);
    EXPECT_EQ(door.CallerOutput(), "");

    CallerScreen screen = SysopScreen(door);
    EXPECT_NE(screen.Find(" Your Current Posting Ratio Is: 20% "), 0) << screen.Dump();
    EXPECT_NE(screen.Find("Thank You For Using Postrix"), 0);
    EXPECT_NE(screen.Find("1 (LOCAL) JOHN CALLER"), 0);
    ExpectDoorSysBack(dir, doorSys, 10);
    EXPECT_EQ(LevelName(dir), "RESTRICTED");
    EXPECT_EQ(board::ActivityLog(dir, "ACTIVITY.001").size(), 2u);
}

// "LOCAL" on the command line: a test run for the sysop, with no drop file
// read or written; with a configuration file named first, its settings count.
struct CommandLineLocal {
    const char* name;
    std::vector<std::string> args;
    size_t activityLines;  // the default settings write no log
};

void PrintTo(const CommandLineLocal& c, std::ostream* os) { *os << c.name; }

class CommandLineLocalTest : public ::testing::TestWithParam<CommandLineLocal> {};

TEST_P(CommandLineLocalTest, ReturnsToDosWithoutWriteBack) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::string doorSys = board::Join(DoorSysLines(15, 60, 12));
    dir.Write("DOOR.SYS", doorSys);

    DoorOptions o;
    o.args = GetParam().args;
    o.workDir = dir.path();
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_EQ(door.Wait(30s), 0);
    EXPECT_EQ(door.CallerOutput(), "");
    CallerScreen screen = SysopScreen(door);
    EXPECT_NE(screen.Find("Returning you to DOS"), 0) << screen.Dump();
    EXPECT_NE(screen.Find("1 (LOCAL) SysOp"), 0) << screen.Dump();
    EXPECT_EQ(dir.Read("DOOR.SYS"), doorSys);
    EXPECT_EQ(dir.Read("userinfo.dat"), board::UserInfoText());
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    std::vector<std::string> log = board::ActivityLog(dir, "ACTIVITY.001");
    ASSERT_EQ(log.size(), GetParam().activityLines);
    if (!log.empty()) {
        EXPECT_TRUE(board::IsExecutedLine(log[0], "0%")) << log[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Call, CommandLineLocalTest,
    ::testing::Values(CommandLineLocal{"Alone", {"local"}, 0},
                      CommandLineLocal{"WithConfiguration", {"postrix.cfg", "LOCAL"}, 1}),
    [](const ::testing::TestParamInfo<CommandLineLocal>& p) { return std::string(p.param.name); });

// The terminal settings a pseudo-terminal starts with.
termios FreshPtySettings() {
    int master = -1, slave = -1;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &t);
        close(master);
        close(slave);
    }
    return t;
}

// The caller on the serial device that DOOR.SYS names (COM2 is a pty here),
// no "FD", the drop file given by its absolute path in capitals.
TEST(Call, CallerOnASerialDevice) {
    TempDir dir;
    const std::string dropPath = dir.path() + "/NODE2/DOOR.SYS";
    board::WriteDoorFiles(dir, dropPath);
    const std::vector<std::string> doorSys = DoorSysLines(15, 60, 12, "COM2:");
    dir.Write("node2/door.sys", board::Join(doorSys));

    DoorOptions o;
    o.args = {"postrix.cfg"};
    o.workDir = dir.path();
    o.caller = CallerLine::kSerialDevice;
    o.comPort = 2;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s)) << door.CallerOutput();
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s)) << door.CallerOutput();
    door.SendCaller("\r");
    ASSERT_EQ(door.Wait(30s), 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));

    CallerScreen screen(door.CallerOutput());
    EXPECT_EQ(screen.Find(" Your Current Posting Ratio Is: 20% "), 10) << screen.Row(10);
    EXPECT_NE(screen.Find("Thank You For Using Postrix"), 0);
    std::vector<std::string> written = Lines(dir.Read("node2/door.sys"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[0], "COM2:");
    EXPECT_EQ(written[14], "10");
    EXPECT_EQ(LevelName(dir), "RESTRICTED");

    // The device is left as the door found it.
    int fd = open(door.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios now{};
    ASSERT_EQ(tcgetattr(fd, &now), 0);
    close(fd);
    const termios fresh = FreshPtySettings();
    EXPECT_EQ(now.c_lflag, fresh.c_lflag);
    EXPECT_EQ(now.c_iflag, fresh.c_iflag);
    EXPECT_EQ(now.c_oflag, fresh.c_oflag);
}

// The caller hangs up while the title prompt waits: a quiet end, exit 0, the
// drop file written back whole with the level unchanged, "userinfo.dat"
// untouched (the end sequence never ran).
void ExpectHangUpEnd(DoorProcess& door, const TempDir& dir) {
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s)) << door.CallerOutput();
    door.CloseCaller();
    ASSERT_EQ(door.Wait(30s), 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    EXPECT_EQ(door.CallerOutput().find("Thank You For Using"), npos);
    EXPECT_EQ(dir.Read("userinfo.dat"), board::UserInfoText());
    EXPECT_EQ(board::ActivityLog(dir, "ACTIVITY.001").size(), 1u);
}

TEST(Call, HangUpAtTheTitleOnASocket) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::vector<std::string> doorSys = DoorSysLines(15, 60, 12);
    dir.Write("DOOR.SYS", board::Join(doorSys));

    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    DoorProcess door(o);
    ExpectHangUpEnd(door, dir);
    ExpectDoorSysBack(dir, doorSys, 15);
}

TEST(Call, HangUpAtTheTitleOnASerialDevice) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::vector<std::string> doorSys = DoorSysLines(15, 60, 12);
    dir.Write("DOOR.SYS", board::Join(doorSys));

    DoorOptions o;
    o.args = {"postrix.cfg"};
    o.workDir = dir.path();
    o.caller = CallerLine::kSerialDevice;
    DoorProcess door(o);
    ExpectHangUpEnd(door, dir);
    ExpectDoorSysBack(dir, doorSys, 15);
}

}  // namespace
