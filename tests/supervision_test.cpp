// Clock arithmetic and the watchers, with an injected clock.
#include <pty.h>
#include <stdlib.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "core_fixture.h"
#include "framework/caller_line.h"
#include "core/door_context.h"
#include "framework/startup.h"
#include "framework/supervision.h"
#include "framework/time_accounting.h"
#include "serial/com_port.h"

namespace {

using core_test::At;
using core_test::CoreTest;
using std::chrono::milliseconds;

// Ends tells whether a check ended the program, and the screen text tells why. The fake clock
// starts at 14:05:09, so idle time is made by setting the clock or by dating the last key back.
class SupervisionTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A local call that ends with "Returning you to DOS", which leaves
        // the watcher's own message on the screen.
        SetCommandTail("LOCAL");
        door.localMode = 1;
        door.connectSpeed = "LOCAL";
        door.localDisplay = -1;
        // Well above the one minute that ends a call, so the idle tests can end only by the
        // keyboard timeout.
        door.minutesLeft = 30;
        door.cursorRow = 1;
        door.cursorColumn = 1;
    }
    // The last key time goes by reference because CheckTime may set it; the caller's variable must
    // see that start value.
    bool Check(int32_t& lastKey) {
        return Ends([&lastKey] { CheckTime(lastKey); });
    }
    static int32_t Sec(int h, int m, int s) { return h * 3600 + m * 60 + s; }
};

TEST_F(SupervisionTest, SecondsNowCountsFromMidnight) {
    EXPECT_EQ(SecondsNow(), Sec(14, 5, 9));
    clock.Set(At(0, 0, 0));
    EXPECT_EQ(SecondsNow(), 0);
    clock.Set(At(23, 59, 59));
    EXPECT_EQ(SecondsNow(), 86399);
}

// Minutes in the door are the current minute less the door start, and minutes left are those at
// entry less minutes in the door less the adjustment, never below 0. With a start at 600, 10
// minutes at entry, an adjustment of -5 and the clock at 612, that leaves 10 - 12 + 5 = 3. A
// negative adjustment is therefore time given.
TEST_F(SupervisionTest, TimeAccounting) {
    struct Case {
        const char* what;
        int16_t doorStart, logon, atEntry, adjust;
        pc::WallTime now;
        int16_t nowMinute, inDoor, used, left;
    };
    const Case cases[] = {
        {"midnight passed", 23 * 60 + 58, 23 * 60 + 50, 10, 0, At(0, 0, 30), 1440, 2, 10, 8},
        {"same day", 600, 590, 60, 0, At(10, 15, 0), 615, 15, 25, 45},
        {"sysop gave time", 600, 600, 10, -5, At(10, 12, 0), 612, 12, 12, 3},
        {"sysop took time", 600, 600, 60, 5, At(10, 0, 0), 600, 0, 0, 55},
        {"logon after the clock", 540, 600, 30, 0, At(9, 1, 0), 541, 1, 1381, 29},
        {"time used up", 600, 600, 3, 0, At(10, 5, 0), 605, 5, 5, 0},
        {"one minute stays one", 600, 600, 6, 0, At(10, 5, 0), 605, 5, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        door.doorStartMinute = c.doorStart;
        door.logonMinute = c.logon;
        door.minutesAtEntry = c.atEntry;
        door.timeAdjust = c.adjust;
        clock.Set(c.now);
        TimeAccounting();
        // A clock behind the door start counts on past midnight: 0:00:30 is minute 1440, not 0.
        // Minutes used wrap on their own: 541 - 600 + 1440 = 1381.
        EXPECT_EQ(door.nowMinute, c.nowMinute);
        EXPECT_EQ(door.minutesInDoor, c.inDoor);
        EXPECT_EQ(door.minutesUsed, c.used);
        EXPECT_EQ(door.minutesLeft, c.left);
    }
}

TEST_F(SupervisionTest, InactivityOfExactlyTheTimeoutDoesNotEndTheDoor) {
    door.keyTimeoutSeconds = 60;
    // Across midnight: 23:59:30 to 00:00:30 is 60 seconds, not -86340.
    int32_t lastKey = Sec(23, 59, 30);
    clock.Set(At(0, 0, 30, 22));
    EXPECT_FALSE(Check(lastKey));
    // One second more makes 61, and only an idle time above the timeout ends the door.
    clock.Set(At(0, 0, 31, 22));
    EXPECT_TRUE(Check(lastKey));
    EXPECT_NE(ScreenText().find("Keyboard Timeout After 1.0 Minutes . . ."), std::string::npos);
}

TEST_F(SupervisionTest, TimeoutBelowSixtyBecomesThreeHundredForGood) {
    int32_t lastKey = 0;  // unset: the first check starts the count
    EXPECT_FALSE(Check(lastKey));
    EXPECT_EQ(lastKey, Sec(14, 5, 9));
    // The corrected value is stored in door, so later checks use 300 as well.
    EXPECT_EQ(door.keyTimeoutSeconds, 300);
    clock.Set(At(14, 10, 9));
    EXPECT_FALSE(Check(lastKey));
    clock.Set(At(14, 10, 10));
    EXPECT_TRUE(Check(lastKey));
    EXPECT_NE(ScreenText().find("Keyboard Timeout After 5.0 Minutes . . ."), std::string::npos);
}

// Whole minutes show one decimal, others two, cut off and not rounded: 61 / 60 is 1.0166 and shows
// as 1.01. The 59 is below the minimum and so reports the 300 seconds that replace it.
TEST_F(SupervisionTest, TimeoutMessageShowsHundredthsOfAMinute) {
    struct Case {
        int16_t timeout;
        const char* text;
    };
    const Case cases[] = {
        {90, "Keyboard Timeout After 1.50 Minutes . . ."},
        {61, "Keyboard Timeout After 1.01 Minutes . . ."},
        {125, "Keyboard Timeout After 2.08 Minutes . . ."},
        {59, "Keyboard Timeout After 5.0 Minutes . . ."},
        {600, "Keyboard Timeout After 10.0 Minutes . . ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        pc::ResetScreen();
        door.keyTimeoutSeconds = c.timeout;
        // Dates the last key one second past the timeout in force, which for a value below 60 is
        // 300.
        int32_t lastKey = SecondsNow() - (c.timeout < 60 ? 300 : c.timeout) - 1;
        EXPECT_TRUE(Check(lastKey));
        EXPECT_NE(ScreenText().find(c.text), std::string::npos) << ScreenText();
    }
}

// The door ends with one minute still left, not at zero. The last key is the present moment, so
// the keyboard timeout plays no part.
TEST_F(SupervisionTest, OneMinuteLeftEndsTheDoor) {
    int32_t lastKey = SecondsNow();
    door.minutesLeft = 2;
    EXPECT_FALSE(Check(lastKey));
    door.minutesLeft = 1;
    EXPECT_TRUE(Check(lastKey));
    EXPECT_NE(ScreenText().find("Sorry, But Your Time Has Expired!"), std::string::npos);
}

TEST_F(SupervisionTest, CheckCarrierShowsTheNoticeOnlyWithTheLocalDisplay) {
    door.bbsName = "Test BBS";
    EXPECT_TRUE(Ends([] { CheckCarrier(); }));
    EXPECT_EQ(TextAt(10, 20, 16), "Carrier Lost ...");
    EXPECT_TRUE(AttrIs(10, 20, 16, 12));
    // The first part fills 16 columns from column 20, so the board's name follows at 36 in its own
    // colour.
    EXPECT_EQ(TextAt(10, 36, 17), " Loading Test BBS");
    EXPECT_TRUE(AttrIs(10, 36, 17, 11));

    pc::ResetScreen();
    door.localDisplay = 0;
    // Without the local display the program still ends; only the notice is left out.
    EXPECT_TRUE(Ends([] { CheckCarrier(); }));
    EXPECT_EQ(ScreenText().find("Carrier Lost"), std::string::npos);
}

// Turns the local call of the base fixture into a remote one. The base SetUp must run first, or
// its LOCAL command tail and speed would overwrite the ones set here.
class LineResetTest : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        SetCommandTail("BOARD.CFG FD");
        door.connectSpeed = "19200";
        OpenInheritedLine();
        SetCarrierLossHandler([] { CheckCarrier(); });
    }
    // True when the check reset the line (its 2-second pause shows on the clock).
    bool ResetAfterIdle(int32_t idle) {
        int32_t lastKey = SecondsNow() - idle;
        auto before = clock.Monotonic();
        EXPECT_FALSE(Check(lastKey));
        // The fake clock moves on when the code waits, so the reset's pause can be measured; 1900
        // leaves 100 ms of slack.
        return clock.Monotonic() - before >= milliseconds(1900);
    }
};

// A reset happens from 50 to 55 and from 110 to 115 idle seconds, both ends included. The cases
// stand on each edge and one second outside it.
TEST_F(LineResetTest, ResetWindows) {
    struct Case {
        int32_t idle;
        bool reset;
    };
    const Case cases[] = {{49, false}, {50, true},  {55, true},  {56, false},
                          {109, false}, {110, true}, {115, true}, {116, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idle);
        EXPECT_EQ(ResetAfterIdle(c.idle), c.reset);
        EXPECT_TRUE(ComIsOpen());
        EXPECT_EQ(door.localMode, 0);
    }
    // The line still carries output after the resets, and the event is armed again.
    ComSend("after");
    EXPECT_EQ(CallerReceived(), "after");
    HangUpCaller();
    // A send ends the program after a hang-up only while the carrier event is armed, which is how
    // the re-arming is proved.
    EXPECT_TRUE(Ends([] { ComSend("x"); }));
}

TEST_F(LineResetTest, NoResetOnALocalCall) {
    ComClose();
    door.localMode = 1;
    door.connectSpeed = "LOCAL";
    // 50 seconds would reset a remote line, so only the local call can explain that nothing
    // happens.
    EXPECT_FALSE(ResetAfterIdle(50));
}

TEST_F(LineResetTest, CarrierGoneAfterTheResetEndsQuietly) {
    door.bbsName = "Test BBS";
    door.dropFileType = 5;  // nothing to write back, so the notice stays on the screen
    HangUpCaller();
    // 52 lies inside the first reset window, so the check reaches the reset and then finds the
    // carrier gone.
    int32_t lastKey = SecondsNow() - 52;
    EXPECT_TRUE(Check(lastKey));
    EXPECT_EQ(TextAt(10, 20, 16), "Carrier Lost ...") << ScreenText();
    EXPECT_FALSE(ComIsOpen());
}

// A clock that looks at the caller's terminal each time a wait moves it on,
// which is during the reset's pause.
class TerminalWatchingClock : public pc::FakeClock {
public:
    // The descriptor is borrowed: the test opens and closes it.
    TerminalWatchingClock(pc::WallTime start, int fd) : pc::FakeClock(start), fd_(fd) {}
    void Advance(std::chrono::milliseconds by) override {
        termios t{};
        // Only a successful look is counted, so a failed query cannot pass for a terminal with the
        // right settings.
        if (tcgetattr(fd_, &t) == 0) {
            ++looks;
            // Stays true once set: a single moment with any of the three flags on is enough to
            // fail the test.
            if ((t.c_lflag & (ISIG | ICANON | ECHO)) != 0) cooked = true;
        }
        pc::FakeClock::Advance(by);
    }
    int looks = 0;
    bool cooked = false;

private:
    int fd_;
};

// The caller on a pseudo-terminal, handed over with FD or opened as the serial
// device: the reset never gives the terminal back its signal keys, echo or
// line editing, not even for the length of its pause.
TEST_F(SupervisionTest, LineResetKeepsTheDoorsTerminalSettings) {
    for (const int16_t fossil : {int16_t{1}, int16_t{0}}) {
        SCOPED_TRACE(fossil == 1 ? "inherited" : "serial device");
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios found{};
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        // If the terminal began without signal keys, finding them off later would prove nothing.
        ASSERT_NE(found.c_lflag & ISIG, 0u);
        // The serial device for port 1 is found through this variable, while the FD run uses the
        // descriptors given on the next line.
        setenv("COM1", ttyname(slave), 1);
        ComUseFdsForTest(slave, slave);

        SetCommandTail(fossil == 1 ? "BOARD.CFG FD" : "BOARD.CFG");
        // Undoes the local call that SetUp prepared, so that OpenCallerLine opens a real line.
        door.localMode = 0;
        door.connectSpeed = "19200";
        door.fossilMode = fossil;
        door.comPort = 1;
        OpenCallerLine();
        ASSERT_TRUE(ComIsOpen());
        SetCarrierLossHandler([] { CheckCarrier(); });
        ArmCarrierEvent();

        TerminalWatchingClock watching(At(14, 5, 9), slave);
        pc::SetClock(&watching);
        int32_t lastKey = SecondsNow() - 52;
        EXPECT_FALSE(Check(lastKey));
        // The watching clock is destroyed at the end of this pass, so the fixture's clock must be
        // back in place before that.
        pc::SetClock(&clock);
        // Shows that a wait really took place under the watching clock; without it the next check
        // could pass unseen.
        EXPECT_GT(watching.looks, 0);
        EXPECT_FALSE(watching.cooked);
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag & (ISIG | ICANON | ECHO), 0u);
        EXPECT_TRUE(ComIsOpen());

        // The end of the call still hands the terminal back as it was found.
        DisarmCarrierEvent();
        ComClose();
        // The query works because ComClose leaves the test's descriptor open; it is closed only at
        // the end of the pass.
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, found.c_lflag);
        ComUseFdsForTest(-1, -1);
        unsetenv("COM1");
        close(master);
        close(slave);
    }
}

}  // namespace
