// The caller's line against a caller who misbehaves, through the real
// binary: one who sends without pause from the first byte, one who answers
// the terminal probe at once or never.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A DOOR.SYS caller below the ratio (12 messages in 60 calls against 25),
// with a title of two pages, so the door passes the probe, a page prompt
// and the title's own prompt.
class CallerLineE2E : public ::testing::Test {
protected:
    void WriteBoard(int minutesLeft) {
        std::vector<std::string> d = board::SparseDoorSysLines(dir_.path() + "/");
        d[5] = "N";  // no local display: no sysop terminal here
        d[18] = std::to_string(minutesLeft);
        dir_.Write("DOOR.SYS", board::Join(d));
        board::WriteSparseDoorFiles(dir_);
        dir_.Write("title.bbs", dir_.Read("title.scr"));
    }

    DoorOptions Options() const {
        DoorOptions o;
        o.args = {dir_.File("door.cfg"), "FD"};
        o.workDir = dir_.path();
        return o;
    }

    std::vector<std::string> DropFile() const { return board::CompleteLines(dir_.Read("DOOR.SYS")); }

    TempDir dir_;
};

struct FloodCase {
    const char* name;
    std::string pattern;  // repeated without pause from the door's first moment
    int minutesLeft;
    const char* lastWords;  // what the caller sees last before the goodbye
    const char* levelWrittenBack;
};

// Keys that answer every prompt, and control bytes that answer none (the
// time limit ends that call at the first prompt). Either way the door must
// get through the probe and end as it would for a quiet caller.
TEST_F(CallerLineE2E, AFloodFromTheFirstByteEndsInTimeWithBoundedMemory) {
    const std::vector<FloodCase> cases = {
        {"keys", "flood\r", 45, "Thank You For Using", "10"},
        {"control bytes", std::string("\x01\x02\x03\x1b", 4), 1, "Sorry, But Your Time Has Expired!", "30"},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBoard(c.minutesLeft);
        std::string chunk;
        while (chunk.size() < 8192) chunk += c.pattern;

        DoorProcess door(Options());
        const auto start = Clock::now();
        long peakKb = 0;
        size_t offered = 0;
        while (!door.HasEnded() && Clock::now() - start < 25s) {
            offered += door.OfferCaller(chunk);
            door.Collect(2ms);
            peakKb = std::max(peakKb, door.PeakMemoryKb());
        }
        const auto took = Clock::now() - start;
        ASSERT_TRUE(door.HasEnded()) << "still running after 25 s; " << offered << " bytes sent";
        EXPECT_EQ(door.Wait(1s), 0);
        // The probe's 2 s, then screens and prompts that every byte answers.
        EXPECT_LT(took, 15s);
        EXPECT_GT(offered, size_t{512} << 10) << "the flood never got going";
        EXPECT_NE(door.CallerOutput().find(c.lastWords), std::string::npos);
        const auto lines = DropFile();
        ASSERT_GT(lines.size(), 14u);
        EXPECT_EQ(lines[14], c.levelWrittenBack);
#ifndef POSTRIX_TEST_ASAN
        // The sanitizers' shadow memory alone is larger than this.
        EXPECT_GT(peakKb, 0);
        EXPECT_LT(peakKb, 16 * 1024);
#endif
    }
}

// The door goes on as soon as the terminal's report is in; a terminal that
// never answers still gets the whole two seconds. (The figures are in the
// probe benchmark; here the door only has to beat its own limit clearly.)
TEST_F(CallerLineE2E, AnAnsweredProbeEndsWithTheReportASilentOneAtItsLimit) {
    WriteBoard(45);
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "answered" : "silent");
        DoorProcess door(Options());
        ASSERT_TRUE(door.WaitCaller("\x1b[6n", 10s)) << door.CallerOutput();
        const auto asked = Clock::now();
        const size_t probeEnd = door.CallerOutput().find("\x1b[6n") + 4;
        if (answer) door.SendCaller("\x1b[24;80R");
        while (door.CallerOutput().size() <= probeEnd && Clock::now() - asked < 10s) door.Collect(5ms);
        const auto took = Clock::now() - asked;
        ASSERT_GT(door.CallerOutput().size(), probeEnd);
        if (answer) {
            EXPECT_LT(took, 1s);
        } else {
            EXPECT_GE(took, 1900ms);
        }
        // The report is taken away with the probe: it answers no prompt.
        ASSERT_TRUE(door.WaitCaller("To Exit", 10s)) << door.CallerOutput();
        door.Collect(200ms);
        EXPECT_EQ(door.CallerOutput().find("Title line 22"), std::string::npos);
        door.SendCaller("E");
        ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 10s)) << door.CallerOutput();
        door.SendCaller("\r");
        EXPECT_EQ(door.Wait(15s), 0);
    }
}

// A caller who reads nothing, on a pseudo-terminal as boards hand it over
// (blocking): once the line has taken nothing for a minute the door ends as
// for a hang-up and writes the drop file back. Real time, about 65 s: the
// minute cannot be shortened from outside the binary.
TEST_F(CallerLineE2E, ACallerWhoStopsReadingIsDroppedAfterAMinute) {
    WriteBoard(45);
    // An ANSI screen that moves the cursor goes out in one piece, far more
    // than the terminal holds.
    std::string screen;
    while (screen.size() < (size_t{256} << 10)) screen += "\x1b[1;1H\x1b[C" + std::string(70, 'T') + "\r\n";
    dir_.Write("title.scr", screen);
    dir_.Write("title.bbs", screen);
    DoorOptions o = Options();
    o.caller = CallerLine::kPty;
    DoorProcess door(o);
    const auto start = Clock::now();
    while (!door.HasEnded() && Clock::now() - start < 90s) usleep(200000);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(door.HasEnded()) << "still sending after 90 s";
    EXPECT_EQ(door.Wait(1s), 0);
    EXPECT_GE(took, 60s);
    const auto lines = DropFile();
    ASSERT_GT(lines.size(), 16u);
    EXPECT_EQ(lines[16], "07-03-93");  // written back
    EXPECT_EQ(lines[14], "30");        // ended before the ratio could change it
}

}  // namespace
