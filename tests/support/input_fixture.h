// In-process set-up for the input tests: the caller's line on a socketpair,
// the local keyboard through injected keys, and a fake clock on which events
// (keys, caller bytes) can be scheduled, so a test can let simulated time
// pass while the door waits.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "framework/time_accounting.h"
#include "os/clock.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "os/wait.h"
#include "serial/com_port.h"
#include "terminal/status_line.h"

// A fake clock that runs scheduled actions once simulated time reaches them.
// Waits of the door advance it, so the actions fire while the door waits.
class ScriptedClock : public pc::FakeClock {
public:
    explicit ScriptedClock(pc::WallTime start) : pc::FakeClock(start) {}

    void Advance(std::chrono::milliseconds by) override {
        pc::FakeClock::Advance(by);
        elapsed_ += by;
        // By index: an action may schedule further events.
        for (size_t i = 0; i < events_.size(); ++i) {
            if (!events_[i].done && events_[i].at <= elapsed_) {
                events_[i].done = true;
                auto action = events_[i].action;
                action();
            }
        }
    }
    // Runs `action` once `at` has passed since the clock was made.
    void At(std::chrono::milliseconds at, std::function<void()> action) {
        events_.push_back({at, std::move(action), false});
    }
    std::chrono::milliseconds Elapsed() const { return elapsed_; }
    void ClearEvents() { events_.clear(); }

private:
    struct Event {
        std::chrono::milliseconds at;
        std::function<void()> action;
        bool done;
    };
    std::vector<Event> events_;
    std::chrono::milliseconds elapsed_{0};
};

inline std::string Key(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

class InputTest : public ::testing::Test {
protected:
    explicit InputTest(pc::WallTime start = {1994, 3, 15, 10, 0, 5}) : start_(start), clock_(start) {}

    void SetUp() override {
        ResetDoorContext();
        SetStatusTimeKeeping(&TimeAccounting);  // as start-up registers it
        pc::ResetScreen();
        pc::SetPrintArea(1, 23);
        pc::SetClock(&clock_);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        door.programName = "Postrix";
        door.programVersion = " v1.2";
        door.bbsName = "Test BBS";
        door.fullName = "JOHN DOE";
        door.crlf = "\r\n";
        door.escChar = "\x1b";
        door.spaceChar = " ";
        door.backspaceChar = "\b";
        door.ansiDetected = -1;
        door.graphicsMode = -1;
        door.localDisplay = -1;
        door.connectSpeed = "38400";
        door.dropFileType = 3;
        door.minutesAtEntry = 600;
        door.minutesLeft = 600;
        door.keyTimeoutSeconds = 32000;
        door.logonMinute = static_cast<int16_t>(start().hour * 60 + start().minute);
        door.doorStartMinute = door.logonMinute;
        door.fossilMode = 1;
        door.cursorRow = 1;
        door.cursorColumn = 1;
        ComUseFdsForTest(fds_[0], fds_[0]);
        door.localMode = 0;
        ComOpen(1, door.fossilStatus, 8, 0, 0, 3, 1);
        ASSERT_EQ(door.fossilStatus, kFossilSignature);
    }

    void TearDown() override {
        door.localMode = 0;
        if (ComIsOpen()) ComClose();
        while (pc::LocalKeyWaiting()) pc::ReadLocalKey();
        for (int fd : fds_) {
            if (fd >= 0 && fcntl(fd, F_GETFD) != -1) close(fd);
        }
        pc::SetClock(nullptr);
    }

    pc::WallTime start() const { return start_; }

    void SendCaller(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the caller has received since the last call.
    std::string CallerReceived() {
        std::string out;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fds_[1], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    static void Keys(std::initializer_list<std::string> keys) {
        for (const auto& k : keys) pc::InjectLocalKeyForTest(k);
    }
    static std::string RowText(int row) {
        std::string s;
        for (int c = 1; c <= pc::kScreenCols; ++c) s += static_cast<char>(pc::Screen().At(row, c).ch);
        return s;
    }
    static std::string Trimmed(std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    pc::WallTime start_;
    ScriptedClock clock_;
    int fds_[2] = {-1, -1};
};
