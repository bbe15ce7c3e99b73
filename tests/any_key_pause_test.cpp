// The any-key pause on the fake clock: its seconds when nobody types, at
// once on a key from the caller, and the door's end on a lost carrier.
#include <chrono>

#include "core_fixture.h"
#include "framework/any_key_pause.h"

namespace {

using core_test::CoreTest;
using namespace std::chrono_literals;

class AnyKeyPauseTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        OpenInheritedLine();
        door.dropFileType = 5;  // nothing to write back at a quiet end
    }
    std::chrono::milliseconds Paused(int16_t seconds) {
        const auto before = clock.Monotonic();
        AnyKeyPause(seconds, false);
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Monotonic() - before);
    }
};

TEST_F(AnyKeyPauseTest, LastsItsSecondsWithoutAKey) {
    EXPECT_EQ(Paused(0), 0ms);
    EXPECT_EQ(Paused(-3), 0ms);
    const auto waited = Paused(5);
    EXPECT_GE(waited, 5000ms);
    EXPECT_LT(waited, 6000ms);
}

TEST_F(AnyKeyPauseTest, AnyKeyFromTheCallerEndsItAtOnce) {
    for (const char* key : {" ", "\r", "\x1b", "\b"}) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        SendToDoor(key);
        EXPECT_LT(Paused(30), 1000ms);
        EXPECT_EQ(ComWaiting(), 0);  // the key was taken
    }
}

TEST_F(AnyKeyPauseTest, LostCarrierEndsTheDoor) {
    HangUpCaller();
    EXPECT_TRUE(Ends([] { AnyKeyPause(30, false); }));
}

}  // namespace
