// Every refusal and error end reaches the system log as well, from the real
// (statically linked) door, with identity "postrix" and facility user, while
// the caller's line receives nothing of it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "os/socket_address.h"
#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kLogPath = "/dev/log";

// A system-log socket of the test's own at /dev/log, for a machine that has
// no logger; removed again at the end. A thread reads it all the time: a
// logger that stops reading blocks every door that logs, the suite's other
// doors included.
class LogSocket {
public:
    LogSocket() {
        struct stat st;
        if (::lstat(kLogPath, &st) == 0) return;  // a real logger owns it
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const std::optional<pc::SocketAddress> addr = pc::UnixSocketAddress(kLogPath);
        if (fd_ < 0 || ::bind(fd_, addr->get(), addr->length) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return;
        }
        ::chmod(kLogPath, 0666);
        bound_ = true;
        reader_ = std::thread([this] { Read(); });
    }
    ~LogSocket() {
        if (bound_) ::unlink(kLogPath);
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // The first message of process `pid` holding `needle`, empty when none
    // comes in time (other doors of the suite may log meanwhile).
    std::string WaitFor(int pid, const std::string& needle, std::chrono::milliseconds timeout) {
        const std::string tag = "postrix[" + std::to_string(pid) + "]: ";
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const std::string& m : messages_)
                    if (m.find(tag) != std::string::npos && m.find(needle) != std::string::npos) return m;
            }
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    // How many messages of process `pid` hold `needle` by now.
    size_t Count(int pid, const std::string& needle) {
        const std::string tag = "postrix[" + std::to_string(pid) + "]: ";
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const std::string& m : messages_)
            if (m.find(tag) != std::string::npos && m.find(needle) != std::string::npos) ++n;
        return n;
    }

private:
    void Read() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[2048];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.emplace_back(buf, static_cast<size_t>(n));
        }
    }

    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

TEST(EndTrace, RefusalsReachTheSystemLogAndNotTheCaller) {
    LogSocket log;
    if (!log.ok()) GTEST_SKIP() << "a system logger owns " << kLogPath;
    struct Case {
        std::vector<std::string> args;
        std::string config;  // empty: none written
        std::string expected;
    };
    const Case cases[] = {
        {{"missing dir/board.cfg", "FD"}, "", "Configuration file \"missing dir/board.cfg\": Path not found"},
        {{"board.cfg", "FD"}, "DOOR.SYX\r\nB\r\nC\r\nD\r\n", "\"DOOR.SYX\" in \"board.cfg\" names no known drop file"},
        {{"board.cfg", "FD"}, "", "ERROR # 53 in Line 2202: File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir dir;
        if (!c.config.empty()) dir.Write("board.cfg", c.config);
        DoorProcess door({c.args, dir.path(), {}, CallerLine::kSocket});
        ASSERT_EQ(door.Wait(30s), 0);
        // The identity "postrix" with the door's pid.
        const std::string msg = log.WaitFor(door.pid(), c.expected, 10s);
        ASSERT_FALSE(msg.empty());
        // Facility user (1), severity error (3): <11>.
        EXPECT_EQ(msg.rfind("<11>", 0), 0u) << msg;
        EXPECT_EQ(door.CallerOutput(), "");
    }
}

// The end of every call is one line in the system log (severity info): the
// node, the caller, the ratio, the level at entry and at the end, and how
// the call ended. An error end's own line names the node and the caller.
TEST(EndTrace, EveryCallEndsWithOneLineSayingWhoWhatAndHow) {
    LogSocket log;
    if (!log.ok()) GTEST_SKIP() << "a system logger owns " << kLogPath;
    struct Case {
        const char* name;
        std::function<void(DoorProcess&, const TempDir&)> atPrompt;
        std::string end;    // the end-of-call line
        std::string error;  // the error end's own line; empty for none
    };
    const std::string who = "node 1, caller \"MARY SMITH\"";
    const Case cases[] = {
        {"normal", [](DoorProcess& d, const TempDir&) { d.SendCaller("\r"); },
         "end of call: " + who + ", ratio 20%, level 30 -> 10, normal end", ""},
        {"hang-up", [](DoorProcess& d, const TempDir&) { d.CloseCaller(); },
         "end of call: " + who + ", ratio 20%, level 30 -> 30, carrier lost", ""},
        {"write-back fails",
         [](DoorProcess& d, const TempDir& dir) {
             std::filesystem::rename(dir.File("node"), dir.File("node.gone"));
             d.SendCaller("\r");
         },
         "end of call: " + who + ", ratio 20%, level 30 -> 10, error 76 in Line 9919 (Path not found), nothing written back",
         who + ": ERROR # 76 in Line 9919: Path not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.File("node"));
        board::WriteDoorFiles(dir, dir.File("node/DOOR.SYS"));
        dir.Write("node/DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
        DoorProcess door({{"postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kSocket});
        ASSERT_TRUE(door.AnswerAnsiProbe(20s));
        ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
        c.atPrompt(door, dir);
        ASSERT_EQ(door.Wait(30s), 0);
        const std::string end = log.WaitFor(door.pid(), "end of call: ", 10s);
        const std::string whole = "postrix[" + std::to_string(door.pid()) + "]: " + c.end;
        ASSERT_GE(end.size(), whole.size()) << end;
        EXPECT_EQ(end.substr(end.size() - whole.size()), whole);
        EXPECT_EQ(end.rfind("<14>", 0), 0u) << end;  // facility user, severity info
        EXPECT_EQ(log.Count(door.pid(), "end of call: "), 1u);
        if (!c.error.empty()) {
            const std::string error = log.WaitFor(door.pid(), "ERROR # ", 10s);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.rfind("<11>", 0), 0u) << error;
        }
    }
}

}  // namespace
