// The optional eleventh setting, ClosingPause: the ratio screen, and the
// time-expired notice, stay up for that many seconds or until any key, so a
// board that clears the screen as soon as the door ends does not take the
// outcome away from the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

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

}  // namespace
