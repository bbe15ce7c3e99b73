// A viewer attached to a door that has stopped taking its messages (the
// door stopped, or busy elsewhere): the viewer's sends have a deadline, so
// it goes on reading its terminal and ends instead of hanging on a send.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/watch_board.h"

namespace {

using namespace std::chrono_literals;
using namespace watch_test;

TEST(AttachToAStoppedDoor, TheViewerEndsWithinItsSendDeadline) {
    Board b;
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER")) << Replay(viewer.Output()).Dump();

    door.Signal(SIGSTOP);
    // Key after key, each its own message, until the socket takes no more;
    // less than the terminal's input queue holds, so the test's own writes
    // never wait on a viewer that is stuck.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i) viewer.Send(std::string(200, 'a'));
    viewer.Send("\x1d");  // Ctrl-]
    const int status = viewer.Wait(15s);
    const auto took = std::chrono::steady_clock::now() - start;
    door.Signal(SIGCONT);
    EXPECT_EQ(status, 1) << Replay(viewer.Output()).Dump();
    EXPECT_LT(took, 10s) << "the viewer hung on a send to the stopped door";
    EXPECT_NE(viewer.Output().find("took no keys"), std::string::npos) << viewer.Output();
}

}  // namespace
