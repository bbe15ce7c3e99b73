// In-process fixture for the output procedures: a fresh door context and
// local screen, a fake clock, and the caller's line on a real socketpair
// opened as the inherited connection, so the bytes a caller's terminal gets
// can be read back exactly.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/door_context.h"
#include "framework/time_accounting.h"
#include "os/clock.h"
#include "screen/console_device.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/status_line.h"
#include "support/socket_line.h"

namespace display_test {

// "\e" in a test text stands for ESC.
inline std::string Esc(std::string s) {
    for (size_t at = s.find("\\e"); at != std::string::npos; at = s.find("\\e", at + 1)) s.replace(at, 2, "\x1b");
    return s;
}

class DisplayTest : public ::testing::Test {
protected:
    DisplayTest() : clock(pc::WallTime{2026, 12, 21, 9, 5, 9}) {}

    void SetUp() override {
        // The test process must not draw on the developer's terminal.
        static const bool detached = [] {
            const int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ioctl(fd, TIOCNOTTY);
                close(fd);
            }
            signal(SIGPIPE, SIG_IGN);
            return true;
        }();
        (void)detached;
        pc::SetClock(&clock);
        ResetDoorContext();
        SetStatusTimeKeeping(&TimeAccounting);  // as start-up registers it
        pc::ResetScreen();
        pc::ResetConsoleParser();
        pc::SetPrintArea(1, 23);
        door.escChar = "\x1b";
        door.ansiDetected = -1;
        door.graphicsMode = -1;
        door.localDisplay = 0;
        door.localMode = 1;
        door.cursorRow = 1;
        door.cursorColumn = 1;
    }

    void TearDown() override {
        if (ComIsOpen()) {
            door.localMode = 0;
            ComClose();
        }
        ComUseFdsForTest(-1, -1);
        if (callerFd >= 0) close(callerFd);
        if (doorFd >= 0) close(doorFd);
        pc::SetClock(nullptr);
    }

    void OpenLine() {
        line_test::ConnectSocketCaller(callerFd, doorFd);
        if (HasFatalFailure()) return;
        door.localMode = 0;
        door.fossilMode = 1;
        int16_t status = 0;
        ComOpen(1, status, 8, 0, 0, 3, 1);
        ASSERT_EQ(status, kFossilSignature);
    }

    // Everything the caller has received since the last call.
    std::string Received() { return line_test::DrainSocket(callerFd); }

    static std::string Row(int row) {
        std::string s;
        for (int c = 1; c <= pc::kScreenCols; ++c) s.push_back(static_cast<char>(pc::Screen().At(row, c).ch));
        return s;
    }
    static uint8_t AttrAt(int row, int col) { return pc::Screen().At(row, col).attr; }
    // An 80-column row: blanks with the given texts placed at their columns.
    static std::string Line(std::initializer_list<std::pair<int, std::string>> parts) {
        std::string s(80, ' ');
        for (const auto& [col, text] : parts) s.replace(static_cast<size_t>(col - 1), text.size(), text);
        return s.substr(0, 80);
    }

    pc::FakeClock clock;
    int callerFd = -1;
    int doorFd = -1;
};

}  // namespace display_test
