// Sysop chat and shell in-process: both interrupt a line being typed and put
// the caller's screen, cursor and line back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/door_context.h"
#include "framework/key_input.h"
#include "screen/video_screen.h"
#include "support/input_fixture.h"
#include "terminal/display.h"

namespace {

using namespace std::chrono_literals;

const std::string kF5 = Key(0x3F), kF10 = Key(0x44);

struct Snapshot {
    std::vector<std::string> rows;
    int16_t cursorRow = 0, cursorColumn = 0;
    bool operator==(const Snapshot&) const = default;
};

template <int Hour, int Minute>
class ChatAt : public InputTest {
protected:
    ChatAt() : InputTest({1994, 3, 15, Hour, Minute, 0}) {}

    static Snapshot Take() {
        Snapshot s;
        for (int r = 1; r <= 23; ++r) s.rows.push_back(RowText(r));
        s.cursorRow = door.cursorRow;
        s.cursorColumn = door.cursorColumn;
        return s;
    }
    // A screen worth restoring, then an input with "ab" typed when the
    // sysop's key comes at 1 s.
    void TypeAbThenSysopKey(const std::string& sysopKey) {
        ShowText("Your screen before the interruption", 14, 1, 0, 0, 4, 5, 0, 0, 0, 0);
        door.cursorRow = 6;
        door.cursorColumn = 1;
        SendCaller("ab");
        clock_.At(1s, [this, sysopKey] {
            before_ = Take();
            Keys({sysopKey});
        });
    }
    void RunInput() { GetInput(0, 0, 10, 0, 1, "Type: ", 11, 0, 0, 0, 1); }

    Snapshot before_;
};

using ChatTest = ChatAt<10, 5>;
using MidnightChatTest = ChatAt<23, 55>;

TEST_F(ChatTest, SharedScreenTimeGivenBackAndTheLineContinues) {
    TypeAbThenSysopKey(kF10);
    clock_.At(3s, [this] { SendCaller("hello\x1b\r"); });  // the caller's Esc ends nothing
    clock_.At(5s, [] { Keys({"h", "i", "\r"}); });
    bool chatScreen = false;
    clock_.At(6min, [&] {
        chatScreen = door.chatActive == 1 && RowText(1).rfind("Sysop CHAT Active At 10:05", 0) == 0 &&
                     Trimmed(RowText(3)) == "hello" && Trimmed(RowText(4)) == "hi";
    });
    clock_.At(12min + 10s, [] { Keys({"\x1b"}); });
    clock_.At(12min + 15s, [this] { SendCaller("\r"); });  // the caller answers PressEnter
    Snapshot after;
    clock_.At(12min + 18s, [&] { after = Take(); });
    clock_.At(12min + 20s, [this] { SendCaller("c\r"); });

    RunInput();

    EXPECT_TRUE(chatScreen);
    EXPECT_EQ(door.inputText, "abc");
    EXPECT_EQ(door.timeAdjust, -12);
    EXPECT_EQ(door.chatActive, 0);
    EXPECT_EQ(after, before_);
    const std::string got = CallerReceived();
    EXPECT_NE(got.find("Sysop CHAT Active At 10:05"), std::string::npos);
    EXPECT_NE(got.find("Sysop CHAT Ended At 10:17"), std::string::npos);
    EXPECT_NE(got.find(" To Continue "), std::string::npos);
}

TEST_F(ChatTest, ShownLocallyWithTheDisplayOffAndLeftBlankAfter) {
    door.localDisplay = 0;
    SendCaller("ab");
    clock_.At(1s, [] { Keys({kF10}); });
    bool shownLocally = false;
    clock_.At(3s, [&] {
        shownLocally = door.localDisplay == -1 && RowText(1).rfind("Sysop CHAT Active", 0) == 0;
    });
    clock_.At(4s, [] { Keys({"\x1b"}); });
    clock_.At(6s, [this] { SendCaller("\r"); });
    clock_.At(8s, [this] { SendCaller("\r"); });
    RunInput();
    EXPECT_TRUE(shownLocally);
    EXPECT_EQ(door.localDisplay, 0);
    EXPECT_EQ(door.inputText, "ab");
    EXPECT_EQ(door.timeAdjust, 0);  // within one clock minute
    // The sysop's terminal is blank again; the screen kept behind it has the
    // caller's rows back as they were.
    EXPECT_TRUE(std::all_of(pc::ShownScreen().cells.begin(), pc::ShownScreen().cells.end(),
                            [](const pc::Cell& c) { return c.ch == ' '; }));
    EXPECT_EQ(RowText(1).substr(0, 9), "Type: ab ");
}

TEST_F(MidnightChatTest, ChatAcrossMidnightGivesBackItsTrueLength) {
    SendCaller("ab");
    clock_.At(1s, [] { Keys({kF10}); });
    clock_.At(12min + 10s, [] { Keys({"\x1b", "\r"}); });
    clock_.At(12min + 20s, [this] { SendCaller("\r"); });
    RunInput();
    EXPECT_EQ(door.timeAdjust, -12);
}

TEST_F(ChatTest, ShellNoticesAndTheScreenPutBack) {
    // No sysop terminal here, so nothing is run; the caller still sees both
    // notices and gets the screen back.
    TypeAbThenSysopKey(kF5);
    Snapshot after;
    clock_.At(3s, [this] { SendCaller("\r"); });
    clock_.At(4s, [&] { after = Take(); });
    clock_.At(5s, [this] { SendCaller("c\r"); });
    RunInput();
    EXPECT_EQ(door.inputText, "abc");
    EXPECT_EQ(after, before_);
    const std::string got = CallerReceived();
    const size_t left = got.find("Sysop has exited to DOS ...");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(got.find("I'm back. Thanks for waiting!", left), std::string::npos);
}

}  // namespace
