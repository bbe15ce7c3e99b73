// The caller's own terminal is never the sysop's console: a board that
// starts the door on the caller's pseudo-terminal or serial device (so that
// it is the door's controlling terminal) gives the caller no sysop key and no
// shell, whatever the drop file says about the call.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using board::Lines;

// Every sysop key a caller could try: the shell (F5) with a command for it,
// (LF, so that no Enter answers the door's prompt), time up, level up, the chat, the next-action flag, and the hang-up (F8).
// Sysop keys as a terminal sends them: F5 (shell), arrows (time and level),
// F10, F8 (drop the caller).
const std::string kSysopKeys =
    "\x1b[15~"
    "\x1b[A\x1b[A\x1b[C\x1b[C"
    "\x1b[21~"
    "\x1b[19~";
// What a shell on the line would run, then Alt-X as ESC x. On a line that
// gets no sysop keys these are plain keys that answer the prompt.
const std::string kShellCommandAndAltX = "echo owned > OWNED\nexit\n\x1bx";

struct Case {
    const char* name;
    CallerLine line;
    const char* port;                // DOOR.SYS line 1
    std::vector<std::string> args;
    bool remote;                     // the door talks to the caller's line
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CallerTerminalTest : public ::testing::TestWithParam<Case> {};

TEST_P(CallerTerminalTest, SysopKeysTypedOnTheCallersLineDoNothing) {
    const Case& c = GetParam();
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(15, 60, 12, c.port)));

    DoorOptions o;
    o.args = c.args;
    o.workDir = dir.path();
    o.caller = c.line;
    o.callerIsControllingTerminal = true;
    o.env = {{"SHELL", "/bin/sh"}};
    DoorProcess door(o);
    if (c.remote) {
        ASSERT_TRUE(door.AnswerAnsiProbe(20s)) << door.CallerOutput();
        ASSERT_TRUE(door.WaitCaller("CONTINUE", 20s)) << door.CallerOutput();
    } else {
        // Nothing reaches the line; the "executed" line is logged just before the title.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!dir.Exists("ACTIVITY.001") && std::chrono::steady_clock::now() < end) door.Collect(50ms);
        ASSERT_TRUE(dir.Exists("ACTIVITY.001"));
        door.Collect(300ms);
    }
    door.SendCaller(kSysopKeys);
    // Long enough for a shell to start, were it offered (Collect returns at
    // the first output, so it is called until the time is up).
    for (const auto until = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < until;)
        door.Collect(100ms);
    EXPECT_FALSE(door.HasEnded()) << "a caller's F8 ended the call";
    door.SendCaller(kShellCommandAndAltX);
    if (c.remote) {
        // The typing answers the title's prompt: the call runs on to its
        // usual end, the caller reduced, neither dropped nor ended by Alt-X.
        ASSERT_EQ(door.Wait(30s), 0);
        EXPECT_NE(door.CallerOutput().find("Your Current Posting Ratio Is"), std::string::npos)
            << door.CallerOutput();
    } else {
        // Nothing reads the line: the door still waits at its prompt.
        for (const auto until = std::chrono::steady_clock::now() + 1000ms; std::chrono::steady_clock::now() < until;)
            door.Collect(100ms);
        EXPECT_FALSE(door.HasEnded());
        door.Signal(SIGTERM);
        ASSERT_EQ(door.Wait(30s), 0);
    }

    EXPECT_FALSE(dir.Exists("OWNED")) << "the caller ran a command in the sysop's shell";
    const std::vector<std::string> written = Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], c.remote ? "10" : "15") << "level changed by the caller's arrow keys";
    EXPECT_TRUE(written[18] == "60" || written[18] == "59") << "minutes left " << written[18];
    EXPECT_EQ(written[5], "Y") << "page bell";
}

INSTANTIATE_TEST_SUITE_P(
    Door, CallerTerminalTest,
    ::testing::Values(
        // A board's forkpty: the pty is the door's terminal and its FD line.
        // A local drop file on an FD line: the line is still served as a caller's.
        Case{"PtyWithFdAndALocalDropFile", CallerLine::kPty, "COM0:", {"postrix.cfg", "FD"}, true},
        Case{"PtyWithFdAndARemoteDropFile", CallerLine::kPty, "COM1:", {"postrix.cfg", "FD"}, true},
        // The caller's serial device is also the door's controlling terminal.
        Case{"SerialDeviceCall", CallerLine::kSerialDevice, "COM1:", {"postrix.cfg"}, true},
        Case{"SerialDeviceWithALocalDropFile", CallerLine::kSerialDevice, "COM0:", {"postrix.cfg"}, false}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A board that marks the call local and still hands the door the line with
// FD: the person on that line is served as a caller, the drop file keeps
// what a local call writes back, and the error log says what happened.
TEST(Door, ALocalCallOnAnInheritedLineIsShownOnThatLine) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::vector<std::string> doorSys = board::DoorSysLines(15, 60, 12, "COM0:");
    dir.Write("DOOR.SYS", board::Join(doorSys));

    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s)) << door.CallerOutput();
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
    EXPECT_NE(door.CallerOutput().find(board::kTitleScrMark), std::string::npos);
    door.SendCaller("\r");
    ASSERT_EQ(door.Wait(30s), 0);

    board::CallerScreen caller(door.CallerOutput());
    EXPECT_NE(caller.Find(" Your Current Posting Ratio Is: 20% "), 0) << caller.Dump();
    EXPECT_NE(caller.Find("Thank You For Using Postrix"), 0) << caller.Dump();
    board::CallerScreen sysop(door.SysopOutput());
    EXPECT_NE(sysop.Find("1 (LOCAL) JOHN CALLER"), 0) << sysop.Dump();

    // The same call made at the sysop's keyboard writes back the same file.
    TempDir local;
    board::WriteDoorFiles(local, "DOOR.SYS");
    local.Write("DOOR.SYS", board::Join(doorSys));
    DoorOptions atKeyboard;
    atKeyboard.args = {"postrix.cfg"};
    atKeyboard.workDir = local.path();
    atKeyboard.sysopTerminal = true;
    DoorProcess localDoor(atKeyboard);
    ASSERT_TRUE(localDoor.WaitSysop("CONTINUE", 20s)) << localDoor.SysopOutput();
    localDoor.SendSysop("\r");
    ASSERT_EQ(localDoor.Wait(30s), 0);
    std::vector<std::string> written = Lines(dir.Read("DOOR.SYS"));
    std::vector<std::string> writtenLocally = Lines(local.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), doorSys.size());
    EXPECT_EQ(written[14], "10");
    // Minutes left may differ by the minute that turned between the two calls.
    written[18] = writtenLocally[18] = "";
    EXPECT_EQ(written, writtenLocally);
    EXPECT_FALSE(local.Exists("JAMBEX.ERR"));

    const std::vector<std::string> log = Lines(dir.Read("JAMBEX.ERR"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("local call on an inherited line"), std::string::npos) << log[0];
}

}  // namespace
