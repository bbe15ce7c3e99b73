// The input loop, the sysop keys, chat and shell through the real binary: a
// DOOR.SYS caller below the ratio on a socket, the sysop's keys on the door's
// controlling terminal. The door waits at the page prompt of a long title.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/pcboard_files.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// xterm keys as the sysop's terminal sends them.
const std::string kF5 = "\x1b[15~", kF8 = "\x1b[19~", kF9 = "\x1b[20~", kF10 = "\x1b[21~",
                  kUp = "\x1b[A", kDown = "\x1b[B";

int WallMinute() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour * 60 + tm.tm_min;
}

int WallSecond() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_sec;
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Waits for `needle` to arrive after `from` (the harness's waits look at
// everything received so far).
bool WaitCallerAfter(DoorProcess& door, const std::string& needle, size_t from,
                     std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (door.CallerOutput().find(needle, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        door.WaitCaller(std::string("\x01\x02never"), 50ms);
    }
    return true;
}

bool WaitSysopAfter(DoorProcess& door, const std::string& needle, size_t from,
                    std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (door.SysopOutput().find(needle, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        door.WaitSysop(std::string("\x01\x02never"), 50ms);
    }
    return true;
}

int MinuteOf(const std::string& hhmm) { return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2)); }

class InputE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> d = board::SparseDoorSysLines(dir_.path() + "/");
        d[17] = "2700";
        dir_.Write("DOOR.SYS", board::Join(d));
        board::WriteSparseDoorFiles(dir_);
    }

    DoorOptions Options() const {
        DoorOptions o;
        o.args = {dir_.File("door.cfg"), "FD"};
        o.workDir = dir_.path();
        o.sysopTerminal = true;
        return o;
    }

    // Starts the door and waits until it sits at the title's page prompt.
    void StartAtPagePrompt(DoorProcess& door) {
        ASSERT_TRUE(door.AnswerAnsiProbe());
        ASSERT_TRUE(door.WaitCaller("To Exit", 15s)) << door.CallerOutput();
    }

    std::vector<std::string> DropFile() const { return board::CompleteLines(dir_.Read("DOOR.SYS")); }

    TempDir dir_;
};

TEST_F(InputE2E, F8DropsTheCallerWithTheGoodbyeAndWritesTheDropFileBack) {
    DoorProcess door(Options());
    StartAtPagePrompt(door);
    door.SendSysop(kF8);
    EXPECT_TRUE(door.WaitCaller("Thank You For Using", 10s));
    EXPECT_EQ(door.Wait(10s), 0);
    const auto lines = DropFile();
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[16], "07-03-93");
    EXPECT_EQ(lines[14], "30");  // dropped before the ratio could change it
}

TEST_F(InputE2E, UpAndDownChangeTheMinutesWrittenBack) {
    const int before = WallMinute();
    DoorProcess door(Options());
    StartAtPagePrompt(door);
    door.SendSysop(kUp);
    door.SendSysop(kUp);
    door.SendSysop(kDown);
    std::this_thread::sleep_for(300ms);
    door.SendSysop(kF8);
    EXPECT_EQ(door.Wait(10s), 0);
    const int minutesInDoor = WallMinute() - before;  // 0 unless a minute turned
    const auto lines = DropFile();
    ASSERT_GT(lines.size(), 18u);
    EXPECT_EQ(std::stoi(lines[18]), 45 + 5 - minutesInDoor);
}

TEST_F(InputE2E, F9TurnsTheLocalScreenOffAndOn) {
    DoorProcess door(Options());
    StartAtPagePrompt(door);
    door.SendSysop(kF9);
    std::this_thread::sleep_for(300ms);
    const size_t offAt = door.SysopOutput().size();
    door.SendSysop(kF9);
    // Turned on again: the status lines are drawn anew.
    EXPECT_TRUE(WaitSysopAfter(door, "HOME=Help", offAt, 5s)) << testing::PrintToString(door.SysopOutput().substr(offAt));
    door.SendSysop(kF9);  // off once more: written back as "N"
    std::this_thread::sleep_for(300ms);
    door.SendSysop(kF8);
    EXPECT_EQ(door.Wait(10s), 0);
    const auto lines = DropFile();
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[5], "N");
}

TEST_F(InputE2E, ChatEchoesBothSidesEndsOnlyOnTheSysopsEscAndGivesTheMinutesBack) {
    // Start early enough in a minute that the door and the chat begin in it.
    if (WallSecond() >= 50) std::this_thread::sleep_for(std::chrono::seconds(61 - WallSecond()));
    const int launched = WallMinute();
    DoorProcess door(Options());
    StartAtPagePrompt(door);
    size_t mark = door.CallerOutput().size();
    door.SendSysop(kF10);
    ASSERT_TRUE(WaitCallerAfter(door, "\x1b[3;1f", mark, 5s));  // the chat's first line
    const size_t activeAt = door.CallerOutput().find("Sysop CHAT Active At ", mark);
    ASSERT_NE(activeAt, std::string::npos);
    const std::string active = door.CallerOutput().substr(activeAt + 21, 5);

    mark = door.CallerOutput().size();
    door.SendCaller("hi\x01\x7f");
    ASSERT_TRUE(WaitCallerAfter(door, "\x7f", mark, 5s));
    EXPECT_NE(door.CallerOutput().find('h', mark), std::string::npos);
    EXPECT_EQ(door.CallerOutput().find('\x01', mark), std::string::npos);
    door.SendCaller("\r");
    mark = door.CallerOutput().size();
    door.SendSysop("ok\r");
    ASSERT_TRUE(WaitCallerAfter(door, "k", mark, 5s));  // the sysop's keys echo to the caller

    // Backspace across a wrap: the partial word is erased and moves to the
    // next line; nine backspaces come back over it and the blank.
    mark = door.CallerOutput().size();
    door.SendCaller(std::string(70, 'a') + " bbbbbbbb" + std::string(9, '\b') + "z\r");
    ASSERT_TRUE(WaitCallerAfter(door, "z", mark, 5s));
    const std::string typed = door.CallerOutput().substr(mark);
    EXPECT_EQ(Count(typed, "\b \b"), 9u);
    EXPECT_NE(typed.find(std::string(8, ' ') + "\x1b[0m\r\n"), std::string::npos);

    mark = door.CallerOutput().size();
    door.SendCaller("\x1b");  // the caller's Esc is no key
    // Keep the chat open until the clock's minute has turned.
    while (WallMinute() == MinuteOf(active)) door.WaitCaller("\x01\x02never", 200ms);
    EXPECT_EQ(door.CallerOutput().find("Sysop CHAT Ended", mark), std::string::npos);
    door.SendSysop("\x1b");
    ASSERT_TRUE(WaitCallerAfter(door, " To Continue ", mark, 5s));
    const size_t endedAt = door.CallerOutput().find("Sysop CHAT Ended At ", mark);
    ASSERT_NE(endedAt, std::string::npos);
    const std::string ended = door.CallerOutput().substr(endedAt + 20, 5);
    door.SendSysop(kF8);
    EXPECT_EQ(door.Wait(10s), 0);
    const int finished = WallMinute();

    const int chatMinutes = MinuteOf(ended) - MinuteOf(active);
    EXPECT_GE(chatMinutes, 1);
    const auto lines = DropFile();
    ASSERT_GT(lines.size(), 18u);
    // The minutes in the door are bounded by the launch and the end; the chat
    // gives back its own.
    const int left = std::stoi(lines[18]);
    EXPECT_LE(left, 45 + chatMinutes - (MinuteOf(ended) - launched));
    EXPECT_GE(left, 45 + chatMinutes - (finished - launched));
}

TEST_F(InputE2E, ShellRunsOnTheSysopsTerminalAndTheCallerIsWelcomedBack) {
    // The shell reports whether its input is a terminal, which the caller's
    // socket is not.
    dir_.Write("shell.sh", "#!/bin/sh\nif [ -t 0 ]; then echo tty > \"" + dir_.File("ran") +
                               "\"; else echo notty > \"" + dir_.File("ran") + "\"; fi\n");
    chmod(dir_.File("shell.sh").c_str(), 0755);
    DoorOptions o = Options();
    o.env["COMSPEC"] = dir_.File("shell.sh");
    DoorProcess door(o);
    StartAtPagePrompt(door);
    door.SendSysop(kF5);
    EXPECT_TRUE(door.WaitCaller("Sysop has exited to DOS ...", 5s));
    ASSERT_TRUE(door.WaitCaller("I'm back. Thanks for waiting!", 10s));
    EXPECT_TRUE(WaitCallerAfter(door, " To Continue ", door.CallerOutput().find("I'm back"), 5s));
    ASSERT_TRUE(dir_.Exists("ran"));
    EXPECT_EQ(dir_.Read("ran"), "tty\n");
    // The caller's screen comes back after the prompt: the title again.
    const size_t mark = door.CallerOutput().size();
    door.SendCaller("\r");
    EXPECT_TRUE(WaitCallerAfter(door, "Title line 21", mark, 5s)) << testing::PrintToString(door.CallerOutput().substr(mark));
    door.SendSysop(kF8);
    EXPECT_EQ(door.Wait(10s), 0);
}

// The sysop's terminal is cleared and says so before the shell starts on it;
// a COMSPEC that cannot be run says why there, and SHELL is run next.
TEST_F(InputE2E, ShellStartsOnAClearedScreenAndFallsBackFromAMissingComspec) {
    dir_.Write("shell.sh", "#!/bin/sh\necho SHELL-STARTED\necho ran > \"" + dir_.File("ran") + "\"\n");
    chmod(dir_.File("shell.sh").c_str(), 0755);
    DoorOptions o = Options();
    o.env["COMSPEC"] = dir_.File("no-such-shell");
    o.env["SHELL"] = dir_.File("shell.sh");
    DoorProcess door(o);
    StartAtPagePrompt(door);
    const size_t mark = door.SysopOutput().size();
    door.SendSysop(kF5);
    ASSERT_TRUE(door.WaitCaller("I'm back. Thanks for waiting!", 10s));
    ASSERT_TRUE(WaitSysopAfter(door, "SHELL-STARTED", mark, 5s)) << testing::PrintToString(door.SysopOutput().substr(mark));
    EXPECT_TRUE(dir_.Exists("ran"));

    const std::string& out = door.SysopOutput();
    const size_t why = out.find("Cannot run " + dir_.File("no-such-shell") + ": No such file or directory", mark);
    ASSERT_NE(why, std::string::npos) << testing::PrintToString(out.substr(mark));
    EXPECT_LT(why, out.find("SHELL-STARTED", mark));
    // What the terminal showed when the shell took it: a cleared screen with the notice.
    const board::CallerScreen before(out.substr(0, why));
    EXPECT_EQ(before.Find("Sysop has exited to DOS ..."), 1) << before.Dump();
    EXPECT_EQ(before.Find("Title line"), 0) << before.Dump();
    door.SendSysop(kF8);
    EXPECT_EQ(door.Wait(10s), 0);
}

TEST_F(InputE2E, PagePromptTakesOneKeyAndAnEndsTheTitle) {
    DoorProcess door(Options());
    StartAtPagePrompt(door);
    door.SendCaller("E");
    // The title stops; the flow goes on to its own prompt.
    EXPECT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 5s));
    EXPECT_EQ(door.CallerOutput().find("Title line 22"), std::string::npos);
    door.SendCaller("\r");
    EXPECT_TRUE(door.WaitCaller("Thank You For Using", 10s));
    EXPECT_EQ(door.Wait(10s), 0);
    const auto lines = DropFile();
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[14], "10");  // reduced after the screens
}

// Alt-X and Alt-N typed on a terminal in UTF-8 mode arrive as the UTF-8
// form of the meta-bit character; they set the next-action flag of a
// USERS.SYS call (read from its PCBOARD.SYS), shown at column 74 of the
// status line.
TEST(InputE2EUtf8, AltXAndAltNFromAUtf8Terminal) {
    TempDir dir;
    fixture::WriteUsersSysBoard(dir);  // below the ratio: the title waits
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 15s)) << door.CallerOutput();
    // The board set the flag to X. Each change redraws column 74 on its own
    // (the first full draw of the row is shifted by the two-byte UTF-8 of the
    // version's sharp s, so only changed cells are read).
    auto flag = [&] { return board::CallerScreen(door.SysopOutput()).Row(24).substr(73, 1); };
    struct Step {
        const char* key;
        const char* shown;
    };
    for (const Step& step : {Step{"\xc3\xb8", " "}, Step{"\xc3\xae", "N"}, Step{"\xc3\xb8", "X"}}) {
        SCOPED_TRACE(step.shown);
        door.SendSysop(step.key);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (flag() != step.shown && std::chrono::steady_clock::now() < end) door.Collect(50ms);
        EXPECT_EQ(flag(), step.shown) << board::CallerScreen(door.SysopOutput()).Dump();
    }
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(15s), 0);
}

}  // namespace
