// The caller's screen and the sysop's copy of it are the same, cell for cell
// (character and colour), for the example board's ANSI title, whose lines
// rely on the colour the line before them set, and again when a chat has
// ended and the caller's screen is rebuilt.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using board::CallerScreen;

const std::string kF9 = "\x1b[20~", kF10 = "\x1b[21~";

// Rows 1-23 of both screens, as "row col: caller / sysop" for each cell that differs.
std::string Differences(const CallerScreen& caller, const CallerScreen& sysop) {
    std::string out;
    for (int r = 1; r <= 23; ++r)
        for (int c = 1; c <= 80; ++c) {
            const char a = caller.Row(r)[static_cast<size_t>(c - 1)];
            const char b = sysop.Row(r)[static_cast<size_t>(c - 1)];
            if (a != b || caller.Attr(r, c) != sysop.Attr(r, c)) {
                out += std::to_string(r) + "," + std::to_string(c) + ": '" + a + "' " +
                       std::to_string(caller.Attr(r, c)) + " / '" + b + "' " + std::to_string(sysop.Attr(r, c)) +
                       "\n";
            }
        }
    return out;
}

class ScreenCopies : public ::testing::Test {
protected:
    void SetUp() override {
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(15, 60, 12)));
        std::ifstream title(std::string(POSTRIX_SOURCE_DIR) + "/examples/board/title.scr", std::ios::binary);
        dir.Write("title.scr", std::string(std::istreambuf_iterator<char>(title), {}));
        DoorOptions o;
        o.args = {"postrix.cfg", "FD"};
        o.workDir = dir.path();
        o.sysopTerminal = true;
        door = std::make_unique<DoorProcess>(o);
        ASSERT_TRUE(door->AnswerAnsiProbe());
        ASSERT_TRUE(door->WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door->CallerOutput();
        Settle();
    }
    // Takes in what both sides receive for a moment.
    void Settle() {
        const auto end = std::chrono::steady_clock::now() + 400ms;
        while (std::chrono::steady_clock::now() < end) door->Collect(50ms);
    }
    void TearDown() override {
        if (door) door->Signal(SIGTERM);
    }

    // Waits for text to reach the caller after everything received so far.
    void WaitCallerNew(const std::string& text) {
        const size_t from = door->CallerOutput().size();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (door->CallerOutput().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            door->Collect(50ms);
        ASSERT_NE(door->CallerOutput().find(text, from), std::string::npos)
            << text << " in " << testing::PrintToString(door->CallerOutput().substr(from));
    }
    // A chat of one line, ended by the sysop; the rebuild follows the caller's ENTER.
    void Chat() {
        door->SendSysop(kF10);
        WaitCallerNew("Sysop CHAT Active At ");
        door->SendSysop("hello there\r");
        door->Collect(200ms);
        door->SendSysop("\x1b");
        WaitCallerNew("To Continue");
        door->SendCaller("\r");
        WaitCallerNew("KEY TO CONTINUE");  // the rebuild sends the first cell of a colour on its own
        Settle();
    }

    TempDir dir;
    std::unique_ptr<DoorProcess> door;
};

TEST_F(ScreenCopies, TheTitleAndItsRebuildAfterAChatMatchCellForCell) {
    const CallerScreen title(door->CallerOutput());
    ASSERT_NE(title.Find("THE EXAMPLE BBS MESSAGE BASES"), 0) << title.Dump();
    EXPECT_EQ(Differences(title, CallerScreen(door->SysopOutput())), "");

    Chat();
    const CallerScreen rebuilt(door->CallerOutput());
    EXPECT_EQ(Differences(title, rebuilt), "") << "the caller's screen is not rebuilt as it was";
    EXPECT_EQ(Differences(rebuilt, CallerScreen(door->SysopOutput())), "");
}

// With the local display off the sysop's terminal is blank, but the screen
// behind it is still kept: the chat (always shown) ends with the caller's
// rows rebuilt as they were, and the display turned on again shows them.
TEST_F(ScreenCopies, TheRebuildAfterAChatWithTheDisplayOffIsTheCallersScreen) {
    const CallerScreen title(door->CallerOutput());
    door->SendSysop(kF9);
    Settle();
    EXPECT_EQ(CallerScreen(door->SysopOutput()).Find("THE EXAMPLE BBS"), 0) << "display still on";

    Chat();
    const CallerScreen rebuilt(door->CallerOutput());
    EXPECT_EQ(Differences(title, rebuilt), "") << rebuilt.Dump();
    EXPECT_EQ(CallerScreen(door->SysopOutput()).Find("THE EXAMPLE BBS"), 0) << "display on after the chat";

    door->SendSysop(kF9);
    Settle();
    const CallerScreen sysop(door->SysopOutput());
    EXPECT_EQ(Differences(rebuilt, sysop), "");
    EXPECT_NE(sysop.Find("HOME=Help"), 0) << sysop.Dump();
}

}  // namespace
