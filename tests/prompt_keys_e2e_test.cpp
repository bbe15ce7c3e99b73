// What the caller's and the sysop's keys do at the door's prompts, through
// the real binary: an ANSI DOOR.SYS caller below the ratio on a socket, the
// sysop on the door's controlling terminal. The title has two pages, so the
// door waits first at the page prompt, then at "PRESS [ANY] KEY".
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

const std::string kF10 = "\x1b[21~";
const char* kAnyKey = "PRESS [ANY] KEY TO CONTINUE";

// Waits for `needle` to arrive after `from`.
bool WaitCallerAfter(DoorProcess& door, const std::string& needle, size_t from, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (door.CallerOutput().find(needle, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        door.Collect(50ms);
    }
    return true;
}

// Takes in what the door sends until it has sent nothing for `quiet`.
void CollectUntilQuiet(DoorProcess& door, std::chrono::milliseconds quiet = 300ms) {
    auto lastChange = std::chrono::steady_clock::now();
    for (size_t size = door.CallerOutput().size(); std::chrono::steady_clock::now() - lastChange < quiet;) {
        door.Collect(20ms);
        if (door.CallerOutput().size() != size) {
            size = door.CallerOutput().size();
            lastChange = std::chrono::steady_clock::now();
        }
    }
}

class PromptKeysE2E : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("DOOR.SYS", board::Join(board::SparseDoorSysLines(dir_.path() + "/")));
        board::WriteSparseDoorFiles(dir_);
    }

    DoorOptions Options() const {
        DoorOptions o;
        o.args = {dir_.File("door.cfg"), "FD"};
        o.workDir = dir_.path();
        o.sysopTerminal = true;
        return o;
    }

    static void StartAtPagePrompt(DoorProcess& door) {
        ASSERT_TRUE(door.AnswerAnsiProbe());
        ASSERT_TRUE(door.WaitCaller("To Exit", 15s)) << door.CallerOutput();
    }
    // Ends the title with E and waits at the title's own prompt.
    static void StartAtAnyKeyPrompt(DoorProcess& door) {
        StartAtPagePrompt(door);
        door.SendCaller("E");
        ASSERT_TRUE(door.WaitCaller(kAnyKey, 10s)) << door.CallerOutput();
    }

    TempDir dir_;
};

// The title's prompt asks for any key: a blank, a letter or ENTER from the
// caller, or a key the sysop types, ends it at once (not after its 30 s).
TEST_F(PromptKeysE2E, AnyKeyFromEitherSideEndsPressAnyKey) {
    const struct {
        const char* name;
        bool sysop;
        const char* key;
    } cases[] = {{"caller's space", false, " "}, {"caller's letter", false, "q"},
                 {"caller's ENTER", false, "\r"}, {"sysop's space", true, " "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DoorProcess door(Options());
        StartAtAnyKeyPrompt(door);
        const size_t mark = door.CallerOutput().size();
        if (c.sysop) {
            door.SendSysop(c.key);
        } else {
            door.SendCaller(c.key);
        }
        EXPECT_TRUE(WaitCallerAfter(door, "Thank You For Using", mark, 10s)) << door.CallerOutput().substr(mark);
        EXPECT_EQ(door.Wait(10s), 0);
        EXPECT_EQ(board::Lines(dir_.Read("DOOR.SYS")).at(14), "10");
    }
}

// With echo off nothing typed is on the screen, so a backspace has nothing
// to erase: the prompt's own text stays.
TEST_F(PromptKeysE2E, BackspaceAtTheHiddenPromptErasesNothing) {
    DoorProcess door(Options());
    StartAtAnyKeyPrompt(door);
    const size_t mark = door.CallerOutput().size();
    door.SendCaller("x\b\b");
    CollectUntilQuiet(door);
    door.SendCaller("\r");
    EXPECT_TRUE(WaitCallerAfter(door, "Thank You For Using", mark, 10s));
    EXPECT_EQ(door.Wait(10s), 0);
    EXPECT_EQ(door.CallerOutput().find("\b \b", mark), std::string::npos)
        << testing::PrintToString(door.CallerOutput().substr(mark));
}

// A cursor key is one key press, and no character: the page prompt and the
// single-key prompt let it pass. A lone ESC is a key of its own and takes
// nothing after it along.
TEST_F(PromptKeysE2E, CursorKeysFromTheCallerAnswerNoPrompt) {
    DoorProcess door(Options());
    StartAtPagePrompt(door);
    size_t mark = door.CallerOutput().size();
    // Down, up (as a terminal in application mode sends it), Ctrl-Right.
    door.SendCaller("\x1b[B\x1bOA\x1b[1;5C");
    CollectUntilQuiet(door, 700ms);
    EXPECT_EQ(door.CallerOutput().find("Title line 22", mark), std::string::npos);
    EXPECT_EQ(door.CallerOutput().find(kAnyKey, mark), std::string::npos);
    door.SendCaller("E");
    ASSERT_TRUE(WaitCallerAfter(door, kAnyKey, mark, 10s)) << testing::PrintToString(door.CallerOutput().substr(mark));
    EXPECT_EQ(door.CallerOutput().find("Title line 22", mark), std::string::npos);

    mark = door.CallerOutput().size();
    door.SendCaller("\x1b[A\x1b[6~");
    CollectUntilQuiet(door, 700ms);
    EXPECT_EQ(door.CallerOutput().find("Thank You For Using", mark), std::string::npos);
    door.SendCaller("\x1bx");
    EXPECT_TRUE(WaitCallerAfter(door, "Thank You For Using", mark, 10s));
    EXPECT_EQ(door.Wait(10s), 0);
}

// A chat the sysop starts while the caller sits at a page prompt: its lines
// break as in any chat, and afterwards the prompt's answer brings exactly
// what it brings when there was no chat.
TEST_F(PromptKeysE2E, AChatBegunAtAPromptLeavesThePromptsLineHandlingAlone) {
    std::string plainAnswer;
    {
        DoorProcess door(Options());
        StartAtPagePrompt(door);
        CollectUntilQuiet(door);
        const size_t mark = door.CallerOutput().size();
        door.SendCaller("x");
        ASSERT_TRUE(WaitCallerAfter(door, kAnyKey, mark, 10s));
        plainAnswer = door.CallerOutput().substr(mark, door.CallerOutput().find(kAnyKey, mark) - mark);
    }

    DoorProcess door(Options());
    StartAtPagePrompt(door);
    size_t mark = door.CallerOutput().size();
    door.SendSysop(kF10);
    ASSERT_TRUE(WaitCallerAfter(door, "\x1b[3;1f", mark, 5s));
    door.SendCaller("one\r");
    ASSERT_TRUE(WaitCallerAfter(door, "e", mark, 5s));
    door.SendCaller("two\r");
    ASSERT_TRUE(WaitCallerAfter(door, "o", door.CallerOutput().rfind('e'), 5s));
    door.SendSysop("\x1b");
    ASSERT_TRUE(WaitCallerAfter(door, "Sysop CHAT Ended At", mark, 5s));
    const board::CallerScreen chat(door.CallerOutput());
    EXPECT_EQ(chat.Row(3).substr(0, 4), "one ");
    EXPECT_EQ(chat.Row(4).substr(0, 4), "two ") << chat.Dump();

    ASSERT_TRUE(WaitCallerAfter(door, " To Continue ", mark, 5s));
    mark = door.CallerOutput().size();
    door.SendCaller("\r");
    // The caller's screen comes back with the page prompt on it.
    ASSERT_TRUE(WaitCallerAfter(door, "To Exit", mark, 10s));
    CollectUntilQuiet(door);
    mark = door.CallerOutput().size();
    door.SendCaller("x");
    ASSERT_TRUE(WaitCallerAfter(door, kAnyKey, mark, 10s));
    const std::string answer = door.CallerOutput().substr(mark, door.CallerOutput().find(kAnyKey, mark) - mark);
    EXPECT_EQ(testing::PrintToString(answer), testing::PrintToString(plainAnswer));
}

}  // namespace
