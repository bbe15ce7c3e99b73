// The key input loop in-process: caller bytes on a socketpair, local keys
// injected, simulated time on a scripted fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/key_input.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "support/input_fixture.h"

namespace {

using namespace std::chrono_literals;

const std::string kF8 = Key(0x42), kF9 = Key(0x43), kHome = Key(0x47), kUp = Key(0x48),
                  kDown = Key(0x50), kLeft = Key(0x4B), kRight = Key(0x4D), kF3 = Key(0x3D),
                  kF4 = Key(0x3E), kF7 = Key(0x41), kAltX = Key(0x2D), kAltN = Key(0x31);

// A chat-style line: no limit, echo on, auto-return on.
void TypeLine(int16_t maxLength = 0, int autoReturn = 1, int32_t timeout = 0) {
    GetInput(maxLength, timeout, 10, 0, autoReturn, "", 11, 0, 0, 0, 1);
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

using KeyInputTest = InputTest;

TEST_F(KeyInputTest, TypedLineIsEchoedOnBothSidesAndEndsWithALineBreak) {
    SendCaller("hi\r");
    GetInput(0, 0, 10, 0, 1, "Name? ", 11, 0, 5, 1, 1);
    EXPECT_EQ(door.inputText, "hi");
    const std::string got = CallerReceived();
    const size_t prompt = got.find("Name? ");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_NE(got.find('h', prompt + 6), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    EXPECT_EQ(RowText(5).substr(0, 8), "Name? hi");
    EXPECT_EQ(door.cursorRow, 6);
    EXPECT_EQ(door.cursorColumn, 1);
}

TEST_F(KeyInputTest, ControlBytesAreIgnoredDelAndLocalKeysAreTaken) {
    // 1-31 (but BS and CR) and bytes of 128 and up are not characters; 127 is.
    Keys({"o", "k"});
    SendCaller("\x01\x1b" "a\x7f\xe9" "b\x1f\r");
    TypeLine();
    // The local keys arrive in the first two passes together with the caller's
    // first two bytes, which are not characters.
    EXPECT_EQ(door.inputText, "oka\x7f" "b");
}

TEST_F(KeyInputTest, SysopKeyWinsWhenBothSidesTypeInOnePass) {
    Keys({"L"});
    SendCaller("R\r");
    TypeLine();
    EXPECT_EQ(door.inputText, "L");
}

TEST_F(KeyInputTest, MaxLengthRefusesWithBellOrEndsTheInput) {
    struct Case {
        int autoReturn;
        size_t bells;
        char nextUnread;
    };
    for (const Case c : {Case{0, 2, 0}, Case{1, 0, 'k'}}) {
        SCOPED_TRACE(c.autoReturn);
        CallerReceived();
        SendCaller(c.autoReturn == 1 ? "abcdefghijkl" : "abcdefghijkl\r");
        TypeLine(10, c.autoReturn);
        EXPECT_EQ(door.inputText, "abcdefghij");
        const std::string got = CallerReceived();
        EXPECT_EQ(Count(got, "\a"), c.bells);
        EXPECT_EQ(got.find('k'), std::string::npos);
        if (c.nextUnread != 0) {
            EXPECT_EQ(ComRead(), c.nextUnread);
            EXPECT_EQ(ComRead(), 'l');
        }
    }
}

TEST_F(KeyInputTest, WordWrapMovesThePartialWordAndKeepsTheBlankInTheResult) {
    const std::string head = std::string(70, 'a') + " ";
    SendCaller(head + "bbbbbbbb" + "c\r");
    TypeLine();
    EXPECT_EQ(door.inputText, head + "bbbbbbbbc");
    // The partial word was erased on row 1 and continued on row 2.
    EXPECT_EQ(Trimmed(RowText(1)), std::string(70, 'a'));
    EXPECT_EQ(Trimmed(RowText(2)), "bbbbbbbbc");
    EXPECT_EQ(door.cursorRow, 3);
}

TEST_F(KeyInputTest, LineWithoutBlankDoesNotWrap) {
    SendCaller(std::string(85, 'x') + "\r");
    door.suppressInputNewline = 1;
    TypeLine();
    EXPECT_EQ(door.inputText, std::string(85, 'x'));
    EXPECT_EQ(door.cursorColumn, 80);
    EXPECT_EQ(door.suppressInputNewline, 0);
    EXPECT_EQ(Trimmed(RowText(2)), "");
}

TEST_F(KeyInputTest, BackspaceCrossesBackOverTwoWrappedLines) {
    // Typing starts after the prompt, at column 6. Row 1 wraps after the
    // blank at column 71, row 2 after the blank at column 9.
    const std::string row1 = std::string(65, 'a') + " ";
    const std::string row2 = "bbbbbbbb ";
    const std::string row3 = std::string(70, 'c');
    SendCaller(row1 + row2 + row3);
    std::string rowsWrapped;
    clock_.At(1s, [&] {
        rowsWrapped = Trimmed(RowText(2)) + "|" + Trimmed(RowText(3));
        SendCaller(std::string(80, '\b') + "z\r");
    });
    GetInput(0, 0, 10, 0, 1, "Say: ", 11, 0, 0, 0, 1);
    EXPECT_EQ(rowsWrapped, "bbbbbbbb|" + row3);
    EXPECT_EQ(door.inputText, std::string(65, 'a') + "z");
    EXPECT_EQ(Count(CallerReceived(), "\b \b"), 80u);
    // Each way back landed where that line ended: the z follows the a's.
    EXPECT_EQ(Trimmed(RowText(1)), "Say: " + std::string(65, 'a') + "z");
    EXPECT_EQ(Trimmed(RowText(2)), "");
    EXPECT_EQ(Trimmed(RowText(3)), "");
    EXPECT_EQ(door.cursorRow, 2);
}

TEST_F(KeyInputTest, BackspaceOnAnEmptyLineDoesNothing) {
    SendCaller("\b\bab\b\r");
    TypeLine();
    EXPECT_EQ(door.inputText, "a");
    EXPECT_EQ(Count(CallerReceived(), "\b \b"), 1u);
}

// With echo off the typed characters were never shown: a backspace, from
// either side, takes the last one off the line and leaves the screen, the
// prompt's own text included, as it is.
TEST_F(KeyInputTest, BackspaceWithEchoOffErasesNothingOnTheScreen) {
    SendCaller("ab\b");
    Keys({"", "", "", "c", "\b", "d", "\r"});
    GetInput(0, 0, 10, 0, 1, "Secret: ", 11, 0, 4, 1, 0);
    EXPECT_EQ(door.inputText, "ad");
    EXPECT_EQ(CallerReceived().find('\b'), std::string::npos);
    EXPECT_EQ(RowText(4).substr(0, 9), "Secret:  ");
}

// A terminal's cursor and function keys are one key each and no character;
// whatever follows them is typed as usual. A lone ESC takes nothing along.
TEST_F(KeyInputTest, EscapeSequencesFromTheCallerTypeNothing) {
    const struct {
        const char* name;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"cursor keys", "a\x1b[Bb\x1b[D\r", "ab"},
        {"application mode", "\x1bOAc\x1bOP\r", "c"},
        {"parameters", "\x1b[1;5Cd\x1b[15~\r", "d"},
        {"lone ESC", "\x1bx\x1b\x1by\r", "xy"},
        {"cut short by a control byte", "\x1b[1\rz\r", ""},
        {"longer than any key", "\x1b[" + std::string(40, '1') + "e\r", "1111111111e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendCaller(c.bytes);
        TypeLine();
        EXPECT_EQ(door.inputText, c.line);
        CallerReceived();
        GetInput(0, 1, 10, 0, 1, "", 11, 0, 0, 0, 1);  // takes whatever was left
    }
}

// The rest of a sequence may come in a later read soon after the ESC; an
// ESC typed on its own, some seconds before a "[", is a key of its own.
TEST_F(KeyInputTest, ASequenceInPiecesIsStillOneKey) {
    SendCaller("\x1b");
    clock_.At(100ms, [this] { SendCaller("[A"); });
    clock_.At(2s, [this] { SendCaller("\x1b"); });
    clock_.At(4s, [this] { SendCaller("[k\r"); });
    TypeLine();
    EXPECT_EQ(door.inputText, "[k");
}

TEST_F(KeyInputTest, NegativeTimeoutCountsLikePositiveAndGivesMinusOne) {
    SendCaller("ab");
    TypeLine(0, 1, -30);
    EXPECT_EQ(door.inputText, "-1");
    // More than 30 whole seconds since entry at 10:00:05: the pass at 10:00:36.
    EXPECT_EQ(clock_.Elapsed(), 31s);
    EXPECT_EQ(CallerReceived().find("\r\n"), std::string::npos);
}

TEST_F(KeyInputTest, StatusLinesAreRefreshedEveryThirtySecondsWhileWaiting) {
    ASSERT_EQ(Trimmed(RowText(25)), "");
    TypeLine(0, 1, 100);  // 10:00:05 to 10:01:46: refreshes at :30, 1:00 and 1:30
    EXPECT_EQ(RowText(25).substr(74, 5), "10:01");
    EXPECT_EQ(RowText(25).substr(59, 9), "HOME=Help");
}

TEST_F(KeyInputTest, OnlyPrintableCallerBytesAndLocalKeysCountAsActivity) {
    struct Case {
        const char* name;
        std::function<void()> at30s;
        bool timesOut;
    };
    const Case cases[] = {
        {"caller backspace", [this] { SendCaller("\b"); }, true},
        {"caller character", [this] { SendCaller("a"); }, false},
        {"sysop extended key", [] { Keys({kHome}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        clock_.ClearEvents();
        SetUp();
        door.keyTimeoutSeconds = 60;
        door.dropFileType = 5;  // nothing to write back when the door ends
        clock_.At(clock_.Elapsed() + 30s, c.at30s);
        clock_.At(clock_.Elapsed() + 75s, [this] { SendCaller("\r"); });
        if (c.timesOut) {
            EXPECT_THROW(TypeLine(), ProgramEnd);
            EXPECT_NE(CallerReceived().find("Keyboard Timeout After 1.0 Minutes"),
                      std::string::npos);
        } else {
            EXPECT_NO_THROW(TypeLine());
        }
    }
}

TEST_F(KeyInputTest, SysopKeysAdjustTheCallAndItsSwitches) {
    struct Case {
        std::string key;
        int16_t dropFileType;
        int16_t timeAdjust, printerOn, pageBell, callerAlarm;
        int32_t level;
        const char* nextFlag;
    };
    const Case cases[] = {
        {kUp, 3, -5, 0, -1, 5, 50, "X"},     {kDown, 3, 5, 0, -1, 5, 50, "X"},
        {kLeft, 3, 0, 0, -1, 5, 49, "X"},    {kRight, 3, 0, 0, -1, 5, 51, "X"},
        {kF3, 3, 0, -1, -1, 5, 50, "X"},     {kF4, 3, 0, 0, 0, 5, 50, "X"},
        {kF7, 3, 0, 0, -1, -1, 50, "X"},     {kAltX, 1, 0, 0, -1, 5, 50, " "},
        {kAltN, 2, 0, 0, -1, 5, 50, "N"},    {kAltX, 3, 0, 0, -1, 5, 50, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scan " << int(c.key[1]) << " type " << c.dropFileType);
        door.timeAdjust = 0;
        door.securityLevel = 50;
        door.printerOn = 0;
        door.pageBell = -1;
        door.callerAlarm = 5;
        door.sysopNextFlag = "X";
        door.dropFileType = c.dropFileType;
        Keys({c.key, "\r"});
        TypeLine();
        EXPECT_EQ(door.timeAdjust, c.timeAdjust);
        EXPECT_EQ(door.securityLevel, c.level);
        EXPECT_EQ(door.printerOn, c.printerOn);
        EXPECT_EQ(door.pageBell, c.pageBell);
        EXPECT_EQ(door.callerAlarm, c.callerAlarm);
        EXPECT_EQ(door.sysopNextFlag, c.nextFlag);
        EXPECT_EQ(door.inputText, "");
    }
    // The time keys show at once in the minutes left.
    Keys({kUp, kUp, "\r"});
    door.timeAdjust = 0;
    TypeLine();
    EXPECT_EQ(door.minutesLeft, 610);
}

TEST_F(KeyInputTest, HomeSwitchesBetweenHelpAndStatusLines) {
    Keys({kHome, "\r"});
    TypeLine();
    EXPECT_EQ(door.helpLineShown, 1);
    EXPECT_NE(RowText(25).find("F5=Shell"), std::string::npos);
    Keys({kHome, "\r"});
    TypeLine();
    EXPECT_EQ(door.helpLineShown, 0);
    EXPECT_EQ(RowText(25).substr(59, 9), "HOME=Help");
}

TEST_F(KeyInputTest, F9TurnsTheLocalScreenOffAndOn) {
    SendCaller("hello");
    clock_.At(1s, [] { Keys({kF9}); });
    clock_.At(2s, [this] { SendCaller("x"); });
    // The screen while the display is off, before F9 comes again.
    bool blankWhileOff = false;  // on the sysop's terminal
    bool keptWhileOff = false;   // the local screen behind it
    clock_.At(2500ms, [&] {
        blankWhileOff = door.localDisplay == 0 &&
                        std::all_of(pc::ShownScreen().cells.begin(), pc::ShownScreen().cells.end(),
                                    [](const pc::Cell& c) { return c.ch == ' '; });
        keptWhileOff = RowText(1).substr(0, 7) == "hellox ";
    });
    clock_.At(3s, [] { Keys({kF9}); });
    clock_.At(4s, [this] { SendCaller("\r"); });
    TypeLine();
    EXPECT_TRUE(blankWhileOff);
    EXPECT_TRUE(keptWhileOff);
    EXPECT_EQ(door.localDisplay, -1);
    EXPECT_EQ(door.inputText, "hellox");
    EXPECT_NE(CallerReceived().find('x'), std::string::npos);
    EXPECT_EQ(RowText(25).substr(59, 9), "HOME=Help");
    EXPECT_EQ(pc::Screen().At(25, 60).attr, 0x70);
    EXPECT_EQ(pc::Screen().printBottom, 23);
}

TEST_F(KeyInputTest, EscOutsideAChatIsNoKey) {
    Keys({"\x1b", "a", "\r"});
    TypeLine();
    EXPECT_EQ(door.inputText, "a");
}

TEST_F(KeyInputTest, F8DropsTheCallerWithTheGoodbye) {
    door.dropFileType = 5;
    Keys({kF8});
    EXPECT_THROW(TypeLine(), ProgramEnd);
    EXPECT_NE(CallerReceived().find("Thank You For Using"), std::string::npos);
}

}  // namespace
