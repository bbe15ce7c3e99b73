// In-process fixture for the door core: a board directory as the current
// directory, a fake clock, a fresh door context and local screen, and an
// optional caller line on a socketpair (the inherited-connection kind).
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/startup.h"
#include "framework/time_accounting.h"
#include "os/clock.h"
#include "os/config_file.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "support/socket_line.h"
#include "support/temp_dir.h"
#include "terminal/dos_services.h"
#include "terminal/status_line.h"

namespace core_test {

// The test process must not draw on the developer's terminal.
inline void DetachFromTerminal() {
    static bool done = [] {
        int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            ioctl(fd, TIOCNOTTY);
            close(fd);
        }
        return true;
    }();
    (void)done;
}

inline pc::WallTime At(int hour, int minute, int second, int day = 21) {
    return pc::WallTime{2026, 12, day, hour, minute, second};
}

class CoreTest : public ::testing::Test {
protected:
    CoreTest() : clock(At(14, 5, 9)) {}

    void SetUp() override {
        DetachFromTerminal();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldCwd = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        pc::SetClock(&clock);
        ResetDoorContext();
        SetStatusTimeKeeping(&TimeAccounting);  // as start-up registers it
        pc::ResetScreen();
        pc::SetPrintArea(1, 23);
        SetDosVersionForTest(6, 22);
        SetCommandTail("");
        CloseConfigFile();
        pc::ClearHangupForTest();
        for (const char* v : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID", "IRQ"}) unsetenv(v);
        // In-process doors of tests run in parallel would all be node 1 of
        // one watch directory; watching is tested on the real binary.
        setenv("POSTRIX_NO_WATCH", "1", 1);
    }

    void TearDown() override {
        DisarmCarrierEvent();
        if (ComIsOpen()) {
            door.localMode = 0;
            ComClose();
        }
        CloseLine();
        CloseConfigFile();
        pc::SetClock(nullptr);
        if (!oldCwd.empty()) (void)chdir(oldCwd.c_str());
    }

    // A caller on a socketpair, used as the inherited connection.
    void ConnectCaller() {
        line_test::ConnectSocketCaller(callerFd, doorFd);
    }
    // Opens the line the way start-up does for "FD".
    void OpenInheritedLine() {
        ConnectCaller();
        door.localMode = 0;
        door.fossilMode = 1;
        door.comPort = 1;
        ComOpen(1, door.fossilStatus, 8, 0, 0, 3, 1);
        ASSERT_EQ(door.fossilStatus, kFossilSignature);
    }
    void SendToDoor(const std::string& bytes) {
        ASSERT_EQ(write(callerFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the door has sent so far.
    std::string CallerReceived() { return line_test::DrainSocket(callerFd); }
    void HangUpCaller() {
        if (callerFd >= 0) close(callerFd);
        callerFd = -1;
    }
    void CloseLine() {
        HangUpCaller();
        if (doorFd >= 0) close(doorFd);
        doorFd = -1;
    }

    // Runs f; true when it ended the program.
    template <typename F>
    static bool Ends(F f) {
        try {
            f();
        } catch (const ProgramEnd&) {
            return true;
        }
        return false;
    }

    static std::string Row(int row) {
        std::string s;
        for (int c = 1; c <= pc::kScreenCols; ++c) s.push_back(static_cast<char>(pc::Screen().At(row, c).ch));
        return s;
    }
    static std::string ScreenText() {
        std::string s;
        for (int r = 1; r <= pc::kScreenRows; ++r) s += Row(r) + "\n";
        return s;
    }
    // Text at row/col, and whether every cell of it has attr.
    static std::string TextAt(int row, int col, size_t n) { return Row(row).substr(col - 1, n); }
    static bool AttrIs(int row, int col, size_t n, uint8_t attr) {
        for (size_t i = 0; i < n; ++i)
            if (pc::Screen().At(row, col + static_cast<int>(i)).attr != attr) return false;
        return true;
    }
    static bool BannerShown() {
        // The block letters of "ERROR!" in "#" on blinking bright white on red.
        int marks = 0;
        for (int r = 1; r <= pc::kScreenRows; ++r)
            for (int c = 1; c <= pc::kScreenCols; ++c) {
                const pc::Cell& cell = pc::Screen().At(r, c);
                if (cell.ch != '#') continue;
                if (r < 8 || r > 15 || c < 20 || c > 67 || cell.attr != 207) return false;
                ++marks;
            }
        return marks > 0;
    }

    std::string ErrorLog() const { return dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : ""; }

    TempDir dir;
    pc::FakeClock clock;
    std::string oldCwd;
    int callerFd = -1;
    int doorFd = -1;
};

}  // namespace core_test
