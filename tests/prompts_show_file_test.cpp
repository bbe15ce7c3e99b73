// The two prompts on row 23 and the paged text-file display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/door_context.h"
#include "framework/prompts.h"
#include "framework/show_file.h"
#include "screen/video_screen.h"
#include "support/input_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

using PromptTest = InputTest;

// The cursor starts on row 10, so the prompt has to move to row 23 by itself. The scheduled step
// runs while PressEnter waits: it copies the row first and sends the key after, because the row is
// cleared once the key arrives.
TEST_F(PromptTest, AnsiPromptIsCentredOnRow23AndClearedAfterTheKey) {
    door.cursorRow = 10;
    door.cursorColumn = 5;
    std::string row23WhileWaiting;
    clock_.At(1s, [&] {
        row23WhileWaiting = RowText(23);
        SendCaller("x");
    });
    PressEnter();
    // The text is 27 wide and starts at index 25, which is column 26. Any key ends this prompt, as
    // the "x" below shows, not just ENTER.
    EXPECT_EQ(row23WhileWaiting.substr(25, 27), " Press [ENTER] To Continue ");
    EXPECT_EQ(door.inputText, "x");
    EXPECT_EQ(Trimmed(RowText(23)), "");
    EXPECT_EQ(door.cursorRow, 23);  // where step one left it
    EXPECT_EQ(door.cursorColumn, 1);
    EXPECT_EQ(door.suppressInputNewline, 0);
    EXPECT_NE(CallerReceived().find("ENTER"), std::string::npos);
}

// The key is sent before the prompt begins and waits in the input, so no timed step is needed.
TEST_F(PromptTest, PlainPromptIsIndentedOnItsOwnLineAndNotClearedAfter) {
    door.ansiDetected = 0;
    door.cursorRow = 10;
    SendCaller("\r");
    PressEnter();
    EXPECT_EQ(door.inputText, "");
    const std::string got = CallerReceived();
    const std::string prompt = std::string(27, ' ') + " Press [ENTER] To Continue ";
    // The last occurrence is taken, so that what follows it is the whole rest of the output and
    // can be compared exactly.
    const size_t at = got.rfind(prompt);
    ASSERT_NE(at, std::string::npos);
    // After the prompt only its line break (two at the bottom row): no echo,
    // no clearing.
    const std::string after = got.substr(at + prompt.size());
    EXPECT_EQ(after, "\r\n\r\n");
}

// The answer is left in `inputText` for the calling code to act on: "e" as typed, without
// upper-casing, and empty for ENTER.
TEST_F(PromptTest, EnterOrExitLeavesTheKeyForItsCaller) {
    std::string row23WhileWaiting;
    clock_.At(1s, [&] {
        row23WhileWaiting = RowText(23);
        SendCaller("e");
    });
    EnterOrExit();
    EXPECT_EQ(door.inputText, "e");
    EXPECT_EQ(row23WhileWaiting.substr(18, 42), " Press [ENTER] To Continue Or [E] To Exit ");
    door.ansiDetected = 0;
    // Reading the received text also empties it. The search below then sees only the output of the
    // plain prompt.
    CallerReceived();
    SendCaller("\r");
    EnterOrExit();
    EXPECT_EQ(door.inputText, "");
    EXPECT_NE(CallerReceived().find(std::string(20, ' ') + "Press [ENTER] To Continue Or [E] To Exit\r\n"),
              std::string::npos);
}

class ShowFileTest : public InputTest {
protected:
    std::string Numbered(int count, const std::string& first = "") {
        std::string text;
        for (int i = 1; i <= count; ++i) {
            char line[16];
            std::snprintf(line, sizeof line, "Line %02d", i);
            text += (i == 1 && !first.empty() ? first : std::string(line)) + "\r\n";
        }
        return text;
    }
    // Each call overwrites the same file. Tests keep the returned path in a variable of their own
    // because ShowFile trims the name it is given in place.
    std::string Title(const std::string& contents) {
        dir_.Write("title.scr", contents);
        return dir_.File("title.scr");
    }
    TempDir dir_;
};

// 21 lines are the most that fit on a page without a prompt. The expected pieces carry a length of
// 10, 7 for the text, 1 for the NUL and 2 for the line end, since the literal would otherwise stop
// at the NUL.
TEST_F(ShowFileTest, TwentyOneLinesWithoutPromptEachWithNulBeforeItsEnd) {
    std::string name = Title(Numbered(21));
    ShowFile(name, 0, 1);
    const std::string got = CallerReceived();
    EXPECT_EQ(got.find("To Exit"), std::string::npos);
    EXPECT_NE(got.find(std::string("Line 01\0\r\n", 10)), std::string::npos);
    EXPECT_NE(got.find(std::string("Line 21\0\r\n", 10)), std::string::npos);
    EXPECT_EQ(Trimmed(RowText(1)), "Line 01");
    EXPECT_EQ(Trimmed(RowText(21)), "Line 21");
    EXPECT_EQ(door.cursorRow, 22);
}

TEST_F(ShowFileTest, TwentySecondLineComesAfterThePromptOnAClearedScreen) {
    std::string name = Title(Numbered(22));
    std::string row21WhileWaiting;
    clock_.At(1s, [&] {
        row21WhileWaiting = Trimmed(RowText(21));
        SendCaller("\r");
    });
    ShowFile(name, 0, 1);
    EXPECT_EQ(row21WhileWaiting, "Line 21");
    const std::string got = CallerReceived();
    const size_t prompt = got.find("To Exit");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(got.find("Line 21"), prompt);
    // The search starts at the prompt, because a clear sent before it would say nothing about the
    // page change.
    const size_t clear = got.find("\x1b[2J", prompt);
    ASSERT_NE(clear, std::string::npos);
    EXPECT_GT(got.find("Line 22"), clear);
    EXPECT_EQ(Trimmed(RowText(1)), "Line 22");
    EXPECT_EQ(Trimmed(RowText(2)), "");
}

// E at the page prompt ends the file but not the call. The second argument of 1 asks for a pause
// at the end, which takes the second key.
TEST_F(ShowFileTest, AnsweringEStopsTheDisplayAndTheEndPauseStillFollows) {
    std::string name = Title(Numbered(40));
    clock_.At(1s, [this] { SendCaller("E"); });
    clock_.At(2s, [this] { SendCaller("\r"); });
    ShowFile(name, 1, 1);
    const std::string got = CallerReceived();
    const size_t pagePrompt = got.find("To Exit");
    ASSERT_NE(pagePrompt, std::string::npos);
    EXPECT_EQ(got.find("Line 22"), std::string::npos);
    // The page prompt contains "To Continue" as well. Starting 7 characters on, past its "To
    // Exit", finds only a later prompt.
    EXPECT_NE(got.find("To Continue", pagePrompt + 7), std::string::npos);
    EXPECT_EQ(clock_.Elapsed(), 2s);  // the end pause waited for its own key
}

TEST_F(ShowFileTest, OnlyCursorMovesSendTheFileInOnePiece) {
    struct Case {
        const char* name;
        std::string firstLine;
        bool onePiece;
    };
    const Case cases[] = {
        {"clear and colours", "\x1b[2J\x1b[1;33;40mTitle", false},
        {"cursor right", "\x1b[CTitle", true},
        {"cursor save, lower case", "\x1b[sTitle", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallerReceived();
        std::string name = Title(Numbered(25, c.firstLine));
        // The clock runs on from case to case, so the key is timed from now. Only the paged case
        // gets one, because nothing waits for a key in the others.
        if (!c.onePiece) clock_.At(clock_.Elapsed() + 1s, [this] { SendCaller("\r"); });
        ShowFile(name, 0, 1);
        const std::string got = CallerReceived();
        EXPECT_EQ(got.find("To Exit") != std::string::npos, !c.onePiece);
        if (c.onePiece) {
            // In one piece the lines follow each other with no line ends between them, and a
            // single NUL comes after the last.
            std::string joined = c.firstLine;
            for (int i = 2; i <= 25; ++i) joined += (i < 10 ? "Line 0" : "Line ") + std::to_string(i);
            joined += '\0';
            EXPECT_NE(got.find(joined), std::string::npos);
            EXPECT_EQ(door.cursorRow, 23);
        }
    }
}

TEST_F(ShowFileTest, MissingOrBlankNameGivesFileNotFound) {
    // The loop variable is a copy, which ShowFile can trim. An empty name and an all-blank one are
    // handled like a file that does not exist.
    for (std::string name : {std::string("  ") + dir_.File("nothere.txt") + "  ", std::string(""),
                             std::string("    ")}) {
        SCOPED_TRACE(name);
        CallerReceived();
        ShowFile(name, 1, 1);
        EXPECT_EQ(name.find_first_of(' '), std::string::npos);  // trimmed in place
        const std::string got = CallerReceived();
        const size_t notice = got.find("File Not Found!");
        ASSERT_NE(notice, std::string::npos);
        EXPECT_NE(got.find('\a', notice), std::string::npos);
        // The pause was asked for with the second argument, but a missing file skips it.
        EXPECT_EQ(got.find("To Continue"), std::string::npos);  // no end pause
    }
}

TEST_F(ShowFileTest, DisplayOffAndLocalCallKeepEachSideOut) {
    std::string name = Title(Numbered(5));
    door.localDisplay = 0;
    ShowFile(name, 0, 0);
    EXPECT_NE(CallerReceived().find("Line 05"), std::string::npos);
    // Not drawn on the sysop's terminal, but kept on the local screen.
    EXPECT_TRUE(std::all_of(pc::ShownScreen().cells.begin(), pc::ShownScreen().cells.end(),
                            [](const pc::Cell& c) { return c.ch == ' '; }));
    EXPECT_EQ(Trimmed(RowText(5)), "Line 05");

    door.localDisplay = -1;
    door.localMode = 1;
    // 22 lines are needed to bring up the page prompt. In local mode the key has to come from the
    // sysop's keyboard, and nothing may be sent to the caller.
    name = Title(Numbered(22));
    clock_.At(clock_.Elapsed() + 1s, [] { Keys({"\r"}); });
    ShowFile(name, 0, 1);
    EXPECT_EQ(CallerReceived(), "");
    EXPECT_EQ(Trimmed(RowText(1)), "Line 22");  // the local key turned the page
}

}  // namespace
