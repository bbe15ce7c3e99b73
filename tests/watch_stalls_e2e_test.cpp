// Nothing that does not answer holds up watching: a stopped door is listed
// as not answering at once, however full its queue of connections, and a
// new door on its node starts without waiting for it; the door answers its
// viewers while the sysop is in the shell; connections that never ask for
// the screen leave their slots to those that do.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "os/socket_address.h"
#include "support/board.h"
#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/watch_board.h"

namespace {

using namespace std::chrono_literals;
using namespace watch_test;
using SteadyClock = std::chrono::steady_clock;
constexpr auto npos = std::string::npos;
constexpr const char* kDetach = "\x1d";

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Connections made without waiting until the socket takes no more.
std::vector<int> FillQueue(const std::string& path) {
    std::vector<int> fds;
    const std::optional<pc::SocketAddress> addr = pc::UnixSocketAddress(path);
    for (int i = 0; addr && i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, addr->get(), addr->length) != 0) {
            close(fd);
            break;
        }
        fds.push_back(fd);
    }
    return fds;
}

void CloseAll(std::vector<int>& fds) {
    for (const int fd : fds) close(fd);
    fds.clear();
}

TEST(WatchStallsE2E, AStoppedDoorIsShownAsNotAnsweringAndHoldsUpNoOtherDoor) {
    Board b;
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    ASSERT_EQ(kill(door.pid(), SIGSTOP), 0);

    auto start = SteadyClock::now();
    std::string list = ListOutput(b);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_NE(list.find("Not answering"), npos) << list;
    EXPECT_NE(list.find(std::to_string(door.pid())), npos) << list;
    EXPECT_EQ(list.find("No door is running."), npos) << list;

    // Its queue of connections full, nothing that connects waits for it.
    std::vector<int> queued = FillQueue(b.Socket(1));
    ASSERT_FALSE(queued.empty());
    start = SteadyClock::now();
    list = ListOutput(b);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_NE(list.find("Not answering"), npos) << list;
    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    EXPECT_EQ(viewer.Wait(5s), 1);
    EXPECT_NE(viewer.Output().find("Node 1 is not answering"), npos) << viewer.Output();

    // A second door given the same node of the same board greets its caller
    // at once, and goes unwatched saying why.
    Board other;
    b.dir.Write("second.cfg", board::ConfigText(other.dir.File("DOOR.SYS")));
    DoorOptions o = other.UnderForkpty();
    o.args = {b.dir.File("second.cfg"), "FD"};
    o.env = b.Env();
    start = SteadyClock::now();
    DoorProcess second(o);
    ASSERT_TRUE(second.AnswerAnsiProbe(5s));
    EXPECT_LT(SecondsSince(start), 3.0);
    ASSERT_TRUE(second.WaitCaller("CONTINUE", 10s));
    second.SendCaller("\r");
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(other.dir.Read("JAMBEX.ERR").find("another door is running as node 1"), npos);

    // Going on, it answers again once it has served what queued up.
    CloseAll(queued);
    ASSERT_EQ(kill(door.pid(), SIGCONT), 0);
    bool answers = false;
    for (int i = 0; i < 5 && !answers; ++i) answers = ListOutput(b).find("JOHN CALLER") != npos;
    EXPECT_TRUE(answers);
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
}

TEST(WatchStallsE2E, ConnectionsThatNeverAttachLeaveTheirSlots) {
    Board b;
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    // As many as the door serves at once, greeted and then silent.
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        const int fd = ConnectRaw(b.Socket(1));
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    door.Collect(1700ms);  // past the time to ask for the screen
    const std::string list = ListOutput(b);
    EXPECT_NE(list.find("JOHN CALLER"), npos) << list;
    for (const int fd : idle) EXPECT_TRUE(ReadsToEnd(fd, 3s)) << "an idle connection was kept";
    CloseAll(idle);

    // A viewer that asked for the screen stays past that time.
    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER"));
    door.Collect(1700ms);
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(viewer.Wait(10s), 0);
    EXPECT_NE(viewer.Output().find("The door on node 1 has ended."), npos) << viewer.Output();
}

TEST(WatchStallsE2E, TheDoorAnswersItsViewersWhileTheSysopIsInTheShell) {
    Board b;
    // A shell that stays until the test lets it go.
    b.dir.Write("shell.sh", "#!/bin/sh\ni=0\nwhile [ ! -e \"" + b.dir.File("leave") +
                                "\" ] && [ $i -lt 300 ]; do sleep 0.05; i=$((i+1)); done\n");
    ASSERT_EQ(chmod(b.dir.File("shell.sh").c_str(), 0755), 0);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = b.dir.path();
    o.env = b.Env();
    o.env["COMSPEC"] = b.dir.File("shell.sh");
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    ASSERT_TRUE(door.WaitSysop("CONTINUE", 10s));
    door.SendSysop("\x1b[15~");  // F5
    ASSERT_TRUE(door.WaitCaller("Sysop has exited to DOS ...", 5s));

    const auto start = SteadyClock::now();
    const std::string list = ListOutput(b);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_NE(list.find("JOHN CALLER"), npos) << list;
    EXPECT_NE(list.find("shell"), npos) << list;
    {
        PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
        ASSERT_TRUE(ShowsText(viewer, "Sysop has exited to DOS", 5s)) << Replay(viewer.Output()).Dump();
        viewer.Send(kDetach);
        EXPECT_EQ(viewer.Wait(10s), 0);
    }
    EXPECT_FALSE(door.WaitCaller("I'm back", 100ms)) << "the shell ended early";

    b.dir.Write("leave", "");
    ASSERT_TRUE(door.WaitCaller("I'm back. Thanks for waiting!", 10s));
    door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
