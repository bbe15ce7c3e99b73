// The optional eleventh setting, ClosingPause: the ratio screen, and the
// time-expired notice, stay up for that many seconds or until any key, so a
// board that clears the screen as soon as the door ends does not take the
// outcome away from the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr auto npos = std::string::npos;
const std::string kPrompt = "PRESS [ANY] KEY TO CONTINUE  ";
const std::string kGoodbye = "Thank You For Using";

// The board's files with DOOR.SYS for a caller at level 15 with `messages`
// in 60 calls; `pause` is the eleventh setting, or none when negative.
void WriteBoard(const TempDir& dir, int messages, int pause, int minutesLeft = 60) {
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("postrix.cfg", board::ConfigText("DOOR.SYS") + (pause >= 0 ? std::to_string(pause) + "\r\n" : ""));
    std::vector<std::string> doorSys = board::DoorSysLines(15, 60, messages);
    doorSys[18] = std::to_string(minutesLeft);
    dir.Write("DOOR.SYS", board::Join(doorSys));
}

DoorProcess StartCall(const TempDir& dir) {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    return DoorProcess(o);
}

// Takes in what the door sends for the whole of `d`.
void Watch(DoorProcess& door, std::chrono::milliseconds d) {
    for (auto until = Clock::now() + d; Clock::now() < until && !door.HasEnded();) door.Collect(50ms);
}

// Count of `needle` in `s`.
size_t Count(const std::string& s, const std::string& needle) {
    size_t n = 0;
    for (size_t at = s.find(needle); at != npos; at = s.find(needle, at + 1)) ++n;
    return n;
}

struct Caller {
    const char* name;
    int messages;       // 12: below the ratio (title prompt first), 15: at it
    std::string row12;  // the outcome line the pause keeps on the screen
};

void PrintTo(const Caller& c, std::ostream* os) { *os << c.name; }

class ClosingPauseTest : public ::testing::TestWithParam<Caller> {};

// The call without the setting shows where the goodbye belongs; with it, the
// ratio screen waits for a key with the prompt on row 21, and the goodbye
// then comes exactly there.
TEST_P(ClosingPauseTest, RatioScreenWaitsForAnyKey) {
    const Caller& c = GetParam();
    const bool below = c.messages == 12;

    TempDir plainDir;
    WriteBoard(plainDir, c.messages, -1);
    const board::CallResult plain = board::RunCall(plainDir, {.titlePrompt = below});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(Count(plain.received, kPrompt), below ? 1u : 0u);  // ten settings: no pause
    const board::CallerScreen plainScreen(plain.received);

    TempDir dir;
    WriteBoard(dir, c.messages, 30);
    DoorProcess door = StartCall(dir);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    if (below) {
        ASSERT_TRUE(door.WaitCaller(kPrompt, 20s));
        door.SendCaller("\r");
    }
    ASSERT_TRUE(door.WaitCaller(c.row12, 20s)) << door.CallerOutput();
    const size_t outcomeAt = door.CallerOutput().find(c.row12);
    // The prompt after the outcome, and the goodbye not yet.
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
        if (door.CallerOutput().find(kPrompt, outcomeAt) != npos) break;
        door.Collect(50ms);
    }
    ASSERT_NE(door.CallerOutput().find(kPrompt, outcomeAt), npos) << door.CallerOutput();
    Watch(door, 1500ms);
    EXPECT_FALSE(door.HasEnded());
    EXPECT_EQ(door.CallerOutput().find(kGoodbye), npos);
    const board::CallerScreen waiting(door.CallerOutput());
    EXPECT_EQ(waiting.Find(kPrompt), 21) << waiting.Dump();
    EXPECT_EQ(waiting.Find(c.row12), 12);

    const auto keyAt = Clock::now();
    door.SendCaller(" ");  // the space bar, as a caller presses it
    ASSERT_EQ(door.Wait(20s), 0);
    EXPECT_LT(Clock::now() - keyAt, 5s);
    const board::CallerScreen end(door.CallerOutput());
    EXPECT_EQ(end.Find(kPrompt), 0) << end.Dump();  // cleared
    EXPECT_EQ(end.Find(kGoodbye), plainScreen.Find(kGoodbye)) << end.Dump();
    EXPECT_EQ(end.Find("Please wait while Test Board reloads."),
              plainScreen.Find("Please wait while Test Board reloads."));
    EXPECT_EQ(board::Lines(dir.Read("DOOR.SYS"))[14], below ? "10" : "20");
}

INSTANTIATE_TEST_SUITE_P(
    Call, ClosingPauseTest,
    ::testing::Values(Caller{"BelowTheRatio", 12, "To Qualify For More Access"},
                      Caller{"AtTheRatio", 15, "Thank You JOHN CALLER For Your Participation!"}),
    [](const ::testing::TestParamInfo<Caller>& p) { return std::string(p.param.name); });

TEST(ClosingPause, EndsByItselfAfterItsSeconds) {
    TempDir dir;
    WriteBoard(dir, 15, 2);
    DoorProcess door = StartCall(dir);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    ASSERT_TRUE(door.WaitCaller(kPrompt, 20s)) << door.CallerOutput();
    const auto shown = Clock::now();
    ASSERT_EQ(door.Wait(20s), 0);
    const auto waited = Clock::now() - shown;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 8s);
    EXPECT_NE(door.CallerOutput().find(kGoodbye), npos);
}

// One minute left: the title prompt finds the time expired. The notice then
// stays up for the pause, which a key ends.
TEST(ClosingPause, TimeExpiredNoticeWaitsForAnyKey) {
    TempDir dir;
    WriteBoard(dir, 12, 30, 1);
    DoorProcess door = StartCall(dir);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    ASSERT_TRUE(door.WaitCaller("Sorry, But Your Time Has Expired!", 20s)) << door.CallerOutput();
    Watch(door, 1500ms);
    EXPECT_FALSE(door.HasEnded());
    EXPECT_EQ(door.CallerOutput().find(kGoodbye), npos);
    const auto keyAt = Clock::now();
    door.SendCaller("x");
    ASSERT_EQ(door.Wait(20s), 0);
    EXPECT_LT(Clock::now() - keyAt, 5s);
    EXPECT_NE(door.CallerOutput().find(kGoodbye), npos);
}

const std::string kExpired = "Sorry, But Your Time Has Expired!";

int MinutesWrittenBack(const TempDir& dir) { return std::stoi(board::Lines(dir.Read("DOOR.SYS"))[18]); }

// Up, the sysop's key for five more minutes, at the closing pause: from the
// door's console and from a viewer it adds the minutes, and the pause goes
// on until the caller's key.
TEST(ClosingPause, SysopKeysActAsSysopKeys) {
    for (const bool fromViewer : {false, true}) {
        SCOPED_TRACE(fromViewer ? "viewer" : "console");
        TempDir dir;
        TempDir runtime;
        WriteBoard(dir, 15, 30);
        DoorOptions o;
        o.args = {"postrix.cfg", "FD"};
        o.workDir = dir.path();
        o.env = {{"XDG_RUNTIME_DIR", runtime.path()}};
        o.sysopTerminal = !fromViewer;
        DoorProcess door(o);
        ASSERT_TRUE(door.AnswerAnsiProbe(20s));
        ASSERT_TRUE(door.WaitCaller(kPrompt, 20s)) << door.CallerOutput();
        std::unique_ptr<PtyProcess> viewer;
        if (fromViewer) {
            viewer = std::make_unique<PtyProcess>(std::vector<std::string>{"--attach"}, o.env, 24, 80);
            ASSERT_TRUE(viewer->WaitFor(
                [](const std::string& out) {
                    VtScreen vt(24, 80);
                    vt.Feed(out);
                    return vt.Find("PRESS [ANY] KEY") != 0;
                },
                10s))
                << viewer->Output();
            viewer->Send("\x1b[A");
        } else {
            door.SendSysop("\x1b[A");
        }
        Watch(door, 1500ms);
        EXPECT_FALSE(door.HasEnded());
        EXPECT_EQ(door.CallerOutput().find(kGoodbye), npos);
        door.SendCaller(" ");
        ASSERT_EQ(door.Wait(20s), 0);
        EXPECT_NE(door.CallerOutput().find(kGoodbye), npos);
        const int minutes = MinutesWrittenBack(dir);
        EXPECT_TRUE(minutes == 64 || minutes == 65) << minutes;  // 60 and five more, less a minute turned
    }
}

// A time zone whose clock is `seconds` before the turn of a minute now, for
// a door that must meet the turn soon: "PTX-0:00:ss" runs ss seconds ahead.
std::string ZoneWithMinuteTurnIn(int seconds) {
    const int utcSecond = static_cast<int>(std::time(nullptr) % 60);
    const int ahead = ((60 - seconds - utcSecond) % 60 + 60) % 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, "PTX-0:00:%02d", ahead);
    return zone;
}

struct MinuteTurn {
    const char* name;
    int messages;          // 15: at the ratio, the closing pause; 12: below it, the title's page prompt
    const char* waitsAt;   // what the door shows while the minute turns
};

void PrintTo(const MinuteTurn& c, std::ostream* os) { *os << c.name; }

class MinuteTurnTest : public ::testing::TestWithParam<MinuteTurn> {};

// Two minutes left, and the minute turns while the door waits: the checks of
// the wait see the one minute left and end the call as expired, with that
// minute written back.
TEST_P(MinuteTurnTest, TheTimeRunsOutWhileTheDoorWaits) {
    const MinuteTurn& c = GetParam();
    TempDir dir;
    WriteBoard(dir, c.messages, 30, 2);
    std::string title;
    for (int i = 1; i <= 40; ++i) title += "Title line " + std::to_string(i) + "\r\n";
    dir.Write("title.scr", title);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.env = {{"TZ", ZoneWithMinuteTurnIn(9)}};
    const auto start = Clock::now();
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    ASSERT_TRUE(door.WaitCaller(c.waitsAt, 20s)) << door.CallerOutput();
    ASSERT_LT(Clock::now() - start, 7s) << "too slow to be waiting when the minute turns";
    ASSERT_TRUE(door.WaitCaller(kExpired, 12s)) << "no expiry after the minute turned";
    EXPECT_LT(Clock::now() - start, 12s);
    door.SendCaller(" ");  // the notice's own pause
    ASSERT_EQ(door.Wait(20s), 0);
    EXPECT_EQ(MinutesWrittenBack(dir), 1);
}

INSTANTIATE_TEST_SUITE_P(Wait, MinuteTurnTest,
                         ::testing::Values(MinuteTurn{"ClosingPause", 15, "PRESS [ANY] KEY TO CONTINUE  "},
                                           MinuteTurn{"TitlePagePrompt", 12, "To Exit"}),
                         [](const ::testing::TestParamInfo<MinuteTurn>& p) { return std::string(p.param.name); });

}  // namespace
