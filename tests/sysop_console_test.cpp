// The sysop's terminal on a real pseudo-terminal: when it is used, how it is
// drawn on, the keys read from it, and that it is left as it was found.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/door_context.h"
#include "screen/console_device.h"
#include "screen/key_decoder.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"

namespace {

using namespace std::chrono_literals;

// A child process whose controlling terminal is a fresh pty slave. The body
// runs in the child and returns "" or a description of what went wrong;
// the parent reads all the terminal output and can type on the terminal
// each time the child reports a step with Step().
struct PtyRun {
    std::string failure;  // from the child
    std::string output;   // everything the child drew
    int exitStatus = -1;
};

int g_toParent = -1;
int g_fromParent = -1;

// In the child: tell the parent a step is reached and wait for its go.
void Step() {
    const char b = 's';
    if (write(g_toParent, &b, 1) != 1) _exit(90);
    char go = 0;
    if (read(g_fromParent, &go, 1) != 1) _exit(91);
}

// In the child: waits (at most two seconds) until the terminal has input.
bool InputArrives(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 2000) == 1;
}

// Typed at a step: the terminal's far end closes instead.
const std::string kHangUp = "<hang up>";

PtyRun RunOnPty(int rows, int cols, const std::function<std::string(int slave)>& body,
                const std::vector<std::string>& typedAtSteps = {}) {
    PtyRun run;
    int master = -1;
    int slave = -1;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        run.failure = "openpty";
        return run;
    }
    int report[2];
    int steps[2];
    int go[2];
    if (pipe(report) != 0 || pipe(steps) != 0 || pipe(go) != 0) {
        run.failure = "pipe";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(report[0]);
        close(steps[0]);
        close(go[1]);
        g_toParent = steps[1];
        g_fromParent = go[0];
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        const std::string failure = body(slave);
        pc::SysopConsoleClose();
        if (write(report[1], failure.data(), failure.size()) < 0) _exit(92);
        _exit(0);
    }
    close(slave);
    close(report[1]);
    close(steps[1]);
    close(go[0]);

    size_t nextTyped = 0;
    bool reportOpen = true;
    bool stepsOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((reportOpen || stepsOpen) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[3] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}, {steps[0], POLLIN, 0}};
        if (poll(fds, 3, 200) <= 0) continue;
        char buf[4096];
        if (master >= 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) run.output.append(buf, static_cast<size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(report[0], buf, sizeof buf);
            if (n > 0) run.failure.append(buf, static_cast<size_t>(n));
            if (n <= 0) reportOpen = false;
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            char b = 0;
            if (read(steps[0], &b, 1) == 1) {
                if (nextTyped < typedAtSteps.size()) {
                    const std::string& keys = typedAtSteps[nextTyped++];
                    if (keys == kHangUp) {
                        close(master);
                        master = -1;
                    } else if (write(master, keys.data(), keys.size()) < 0) {
                        run.failure += "type failed; ";
                    }
                }
                const char g = 'g';
                if (write(go[1], &g, 1) != 1) run.failure += "go failed; ";
            } else {
                stepsOpen = false;
            }
        }
    }
    int status = 0;
    if (reportOpen || stepsOpen) {  // out of time: the child hangs
        kill(pid, SIGKILL);
        run.failure += "child did not finish; ";
    }
    waitpid(pid, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Whatever is still on its way from the terminal.
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    while (master >= 0 && poll(&p, 1, 0) == 1) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    if (master >= 0) close(master);
    close(report[0]);
    close(steps[0]);
    close(go[1]);
    return run;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(SysopConsole, DrawsOnItsTerminalAndRestoresItOnClose) {
    const PtyRun run = RunOnPty(25, 80, [](int slave) -> std::string {
        // Settings of the sysop's own choosing, to be found again after close.
        termios before{};
        tcgetattr(slave, &before);
        before.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | IEXTEN);
        before.c_cc[VERASE] = 8;
        before.c_cc[VMIN] = 3;
        before.c_iflag |= IXANY;
        tcsetattr(slave, TCSANOW, &before);
        tcgetattr(slave, &before);
        pc::ResetScreen();
        door.localDisplay = -1;  // drawn while the local display is on
        pc::ConsoleWrite("\x1b[3;5H\x1b[1;33;44mHello \x1b\x1b[31m\x18");
        pc::SetCursor(4, 1);
        pc::WriteCharAttr(0x1b, 0x07);  // an ESC byte in video memory is only a glyph
        if (!pc::SysopConsoleOpen(-1, -1)) return "not opened on a terminal of its own";
        if (!pc::SysopConsoleActive()) return "not active";
        termios raw{};
        tcgetattr(slave, &raw);
        if ((raw.c_lflag & (ICANON | ECHO)) != 0) return "terminal not in raw mode";
        pc::ConsoleWrite("\x1b[10;1HSecond");
        pc::SysopConsoleRefresh();
        pc::ConsoleWrite("\x1b[12;1HLast words");  // drawn by the close itself
        pc::SysopConsoleClose();
        pc::SysopConsoleClose();  // a second close does nothing
        if (pc::SysopConsoleActive()) return "still active after close";
        termios after{};
        tcgetattr(slave, &after);
        if (!SameSettings(before, after)) return "terminal settings not restored";
        return "";
    });
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    // Drawn as glyphs: the ESC that "CONS:" received never reaches the terminal raw,
    // and the up arrow (character 24) shows as its look-alike.
    EXPECT_NE(run.output.find("Hello"), std::string::npos);
    EXPECT_NE(run.output.find("\xE2\x86\x91"), std::string::npos);
    EXPECT_NE(run.output.find("\xE2\x86\x90"), std::string::npos);
    EXPECT_NE(run.output.find("Second"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[10;1H"), std::string::npos);  // xterm's cup from terminfo
    EXPECT_NE(run.output.find("Last words"), std::string::npos);
    // The last screen stays in view: no alternate screen, the prompt goes below row 25.
    EXPECT_EQ(run.output.find("\x1b[?1049"), std::string::npos);
    EXPECT_NE(run.output.rfind("\x1b[25;1H\r\n"), std::string::npos);
    // The second refresh sent only the new word: "Hello" was drawn once.
    EXPECT_EQ(run.output.find("Hello"), run.output.rfind("Hello"));
}

TEST(SysopConsole, HeadlessWhenTheTerminalIsTheCallersLine) {
    const PtyRun run = RunOnPty(25, 80, [](int slave) -> std::string {
        termios before{};
        tcgetattr(slave, &before);
        if (pc::SysopConsoleOpen(slave, slave)) return "opened on the caller's line";
        if (pc::SysopConsoleOpen(0, slave)) return "opened with the caller's output on it";
        // A descriptor of the same terminal opened another way counts as well.
        const int again = dup(slave);
        if (pc::SysopConsoleOpen(again, -1)) return "opened on a duplicate of the caller's line";
        close(again);
        if (pc::SysopConsoleActive()) return "active";
        pc::ResetScreen();
        pc::ConsoleWrite("nothing drawn");
        pc::SysopConsoleRefresh();
        if (pc::LocalKeyWaiting()) return "a key without a keyboard";
        termios after{};
        tcgetattr(slave, &after);
        if (!SameSettings(before, after)) return "terminal settings touched";
        // With the caller on a socket, the same terminal is the sysop's.
        pc::ResetScreen();
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        if (!pc::SysopConsoleOpen(sv[0], sv[0])) return "not opened with the caller on a socket";
        return "";
    });
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output.find("nothing drawn"), std::string::npos);
}

// 80 x 24 shows the caller's rows and one status row: the first bar line,
// or the second while the help lines are up. Smaller says what it needs.
TEST(SysopConsole, SmallTerminalsShowWhatFits) {
    PtyRun run = RunOnPty(24, 80, [](int) -> std::string {
        pc::ResetScreen();
        door.localDisplay = -1;
        pc::SetCursor(23, 1);
        pc::WriteCharAttr('C', 0x07);
        pc::SetCursor(24, 1);
        pc::WriteCharAttr('F', 0x70);
        pc::SetCursor(25, 1);
        pc::WriteCharAttr('S', 0x70);
        pc::SetCursor(25, 10);  // a cursor below the shown rows stays on them
        if (!pc::SysopConsoleOpen(-1, -1)) return "not opened on 80 x 24";
        Step();
        pc::SetHelpLinesShown(true);
        pc::SysopConsoleRefresh();
        pc::SetHelpLinesShown(false);
        return "";
    }, {""});
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output.find("\x1b[25;"), std::string::npos) << "drew below row 24";
    const size_t first = run.output.find("\x1b[24;1H");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(run.output.find("C"), std::string::npos);
    // First the first bar line on row 24, then, with the help up, the second.
    const size_t f = run.output.find('F', first);
    const size_t s2 = run.output.find('S', f == std::string::npos ? first : f);
    EXPECT_NE(f, std::string::npos);
    EXPECT_NE(s2, std::string::npos);
    EXPECT_NE(run.output.rfind("\x1b[24;1H"), first) << "row 24 not redrawn for the help";

    run = RunOnPty(20, 60, [](int slave) -> std::string {
        pc::ResetScreen();
        pc::WriteCharAttr('Q', 0x07);
        if (!pc::SysopConsoleOpen(-1, -1)) return "not opened on 60 x 20";
        Step();  // keys still count on a terminal too small to draw on
        if (!InputArrives(slave)) return "no input";
        if (!pc::LocalKeyWaiting() || pc::ReadLocalKey() != "x") return "key lost";
        return "";
    }, {"x"});
    EXPECT_EQ(run.failure, "");
    EXPECT_NE(run.output.find("Needs a terminal of 80x24 or larger, this one is 60x20"), std::string::npos);
    EXPECT_EQ(run.output.find('Q'), std::string::npos);
}

TEST(SysopConsole, HeadlessWhenUnknown) {
    PtyRun run;
    run = RunOnPty(25, 80, [](int slave) -> std::string {
        setenv("TERM", "no-such-terminal-type", 1);
        termios before{};
        tcgetattr(slave, &before);
        if (pc::SysopConsoleOpen(-1, -1)) return "opened on an unknown terminal";
        termios after{};
        tcgetattr(slave, &after);
        return SameSettings(before, after) ? "" : "terminal settings touched";
    });
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "");

    // Without a controlling terminal at all.
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        _exit(pc::SysopConsoleOpen(-1, -1) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SysopConsole, KeysTypedOnTheTerminal) {
    const PtyRun run = RunOnPty(
        25, 80,
        [](int slave) -> std::string {
            if (!pc::SysopConsoleOpen(-1, -1)) return "not opened";
            Step();  // the parent types F3, an arrow, a letter, Enter
            if (!InputArrives(slave)) return "no input";
            std::string got;
            while (pc::LocalKeyWaiting()) {
                const std::string key = pc::ReadLocalKey();
                for (const char c : key) got += std::to_string(static_cast<uint8_t>(c)) + ' ';
                got += '|';
            }
            if (got != "0 61 |0 72 |97 |13 |") return "keys: " + got;
            if (pc::ReadLocalKey() != "") return "a key too many";

            Step();  // a lone ESC
            if (!InputArrives(slave)) return "no ESC";
            if (!pc::LocalKeyWaiting()) return "lone ESC not taken after its wait";
            if (pc::ReadLocalKey() != "\x1b") return "lone ESC not Esc";

            pc::InjectLocalKeyForTest(pc::ExtendedKey(pc::scan::kF8));
            if (!pc::LocalKeyWaiting()) return "injected key not waiting";
            if (pc::ReadLocalKey() != pc::ExtendedKey(pc::scan::kF8)) return "injected key lost";
            return "";
        },
        {"\x1bOR\x1b[Aa\r", "\x1b"});
    EXPECT_EQ(run.failure, "");
}

TEST(SysopConsole, SuspendHandsTheTerminalBackAndResumeRedraws) {
    const PtyRun run = RunOnPty(25, 80, [](int slave) -> std::string {
        termios before{};
        tcgetattr(slave, &before);
        pc::ResetScreen();
        door.localDisplay = -1;
        pc::ConsoleWrite("Marker");
        if (!pc::SysopConsoleOpen(-1, -1)) return "not opened";
        pc::SysopConsoleSuspend();
        termios during{};
        tcgetattr(slave, &during);
        if (!SameSettings(before, during)) return "terminal not handed back for the shell";
        pc::ConsoleWrite("X");
        pc::SysopConsoleRefresh();  // not drawn while suspended
        if (write(slave, "[shell]", 7) != 7) return "write";
        pc::SysopConsoleResume();
        termios raw{};
        tcgetattr(slave, &raw);
        if ((raw.c_lflag & ICANON) != 0) return "not raw again";
        pc::SysopConsoleClose();
        termios after{};
        tcgetattr(slave, &after);
        return SameSettings(before, after) ? "" : "not restored";
    });
    EXPECT_EQ(run.failure, "");
    const size_t shell = run.output.find("[shell]");
    ASSERT_NE(shell, std::string::npos);
    EXPECT_EQ(run.output.substr(0, shell).find("MarkerX"), std::string::npos);
    EXPECT_NE(run.output.find("MarkerX", shell), std::string::npos);  // all drawn again
}

TEST(SysopConsole, ATerminalThatHangsUpLeavesTheScreenInMemory) {
    const PtyRun run = RunOnPty(
        25, 80,
        [](int slave) -> std::string {
            signal(SIGHUP, SIG_IGN);  // the door's own handling of SIGHUP is not under test here
            if (!pc::SysopConsoleOpen(-1, -1)) return "not opened";
            Step();  // the terminal goes away
            if (!InputArrives(slave)) return "no hang-up seen";
            if (pc::LocalKeyWaiting()) return "a key from a closed terminal";
            if (pc::SysopConsoleActive()) return "still drawing on a closed terminal";
            pc::ResetScreen();
            pc::ConsoleWrite("still here");
            pc::SysopConsoleRefresh();
            return pc::Screen().At(1, 1).ch == 's' ? "" : "screen lost";
        },
        {kHangUp});
    EXPECT_EQ(run.failure, "");
}

TEST(SysopConsole, InjectedKeysWorkHeadless) {
    pc::InjectLocalKeyForTest("q");
    pc::InjectLocalKeyForTest(pc::ExtendedKey(pc::scan::kAltX));
    EXPECT_TRUE(pc::LocalKeyWaiting());
    EXPECT_EQ(pc::ReadLocalKey(), "q");
    EXPECT_EQ(pc::ReadLocalKey(), std::string("\0\x2d", 2));
    EXPECT_FALSE(pc::LocalKeyWaiting());
    EXPECT_EQ(pc::ReadLocalKey(), "");
}

}  // namespace
