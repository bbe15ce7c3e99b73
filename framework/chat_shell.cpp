// The sysop's chat (F10) and shell (F5). Both interrupt the input being
// typed and afterwards put the caller's screen, cursor and half-typed line
// back as they were.
#include "framework/chat_shell.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/framework_errors.h"
#include "framework/key_input.h"
#include "framework/prompts.h"
#include "framework/shutdown.h"
#include "framework/supervision.h"
#include "framework/watch_status.h"
#include "os/clock.h"
#include "os/fd.h"
#include "os/files.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "terminal/display.h"
#include "terminal/local_notice.h"
#include "terminal/screen_cells.h"
#include "terminal/screen_control.h"
#include "terminal/scrsave.h"
#include "terminal/status_line.h"

namespace {

constexpr int kMinutesPerDay = 1440;

// What an interruption must put back afterwards.
struct SavedCallerScreen {
    ScreenBuffer cells{};
    int16_t row = 1;
    int16_t column = 1;
    std::string line;
    // The interrupted prompt's choice of ending without a line break: it
    // belongs to that prompt, not to the chat's lines or the closing pause.
    int16_t suppressNewline = 0;
};

void SaveCallerScreen(SavedCallerScreen& saved) {
    SaveScreen(saved.cells);
    saved.row = door.cursorRow;
    saved.column = door.cursorColumn;
    saved.line = door.inputText;
    saved.suppressNewline = door.suppressInputNewline;
    door.suppressInputNewline = 0;
}

// The end of both: a key from either side, then the old screen again.
void RestoreCallerScreen(const SavedCallerScreen& saved) {
    PressEnter();
    RedrawScreen(saved.cells);
    door.cursorRow = saved.row;
    door.cursorColumn = saved.column;
    ShowText(std::string_view{}, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    door.inputText = saved.line;
    door.suppressInputNewline = saved.suppressNewline;
}

// The sysop's terminal belongs to the shell for this object's lifetime.
struct SysopConsoleHandedOver {
    SysopConsoleHandedOver() { pc::SysopConsoleSuspend(); }
    ~SysopConsoleHandedOver() { pc::SysopConsoleResume(); }
    SysopConsoleHandedOver(const SysopConsoleHandedOver&) = delete;
    SysopConsoleHandedOver& operator=(const SysopConsoleHandedOver&) = delete;
};

// COMSPEC, then SHELL, then the system shell, each tried when the one before
// cannot start. A name is run as a program, never handed to a shell as a
// command line.
std::vector<std::string> ShellPrograms() {
    std::vector<std::string> programs;
    auto add = [&programs](const char* value) {
        if (value == nullptr || value[0] == '\0') return;
        if (std::find(programs.begin(), programs.end(), value) == programs.end()) programs.emplace_back(value);
    };
    add(std::getenv("COMSPEC"));
    add(std::getenv("SHELL"));
    add("/bin/sh");
    return programs;
}

void WriteToTerminal(const std::string& text) {
    [[maybe_unused]] const ssize_t n = write(2, text.data(), text.size());
}

// In the child, on the sysop's terminal: each program that cannot start says
// why and the next is tried; when none starts, the sysop reads why and
// presses ENTER (or waits a minute) before the door's screen comes back.
[[noreturn]] void ExecFirstShell(const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execvp(program.c_str(), argv);
        WriteToTerminal("Cannot run " + program + ": " + std::strerror(errno) + "\r\n");
    }
    WriteToTerminal("No shell could be started. Press ENTER to return.\r\n");
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 60000) > 0) {
        char c = 0;
        [[maybe_unused]] const ssize_t n = read(0, &c, 1);
    }
    _exit(127);
}

// The shell's end, as the wait serves it: the door goes on answering its
// viewers (and taking their keys for later) while the sysop is in the shell.
struct ShellEnd final : pc::WaitSource {
    pc::Fd pidfd;  // of the running shell
    bool ended = false;

    unsigned Ready(unsigned) override { return 0; }
    size_t Watch(pollfd* fds, size_t room, unsigned) override {
        if (!pidfd || room == 0) return 0;
        fds[0] = {pidfd.get(), POLLIN, 0};
        return 1;
    }
    unsigned Serve(const pollfd* fds, size_t count, unsigned) override {
        if (count == 0 || fds[0].revents == 0) return 0;
        ended = true;
        return pc::kWaitService;
    }
};

void WaitForShell(pid_t child) {
    ShellEnd shell;
    shell.pidfd.Reset(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    // A fake clock never blocks, and a kernel without pidfds cannot wake the
    // wait: then only the shell is waited for.
    if (shell.pidfd && !pc::CurrentClock().IsFake()) {
        pc::AddWaitSource(shell);
        while (!shell.ended) pc::WaitWatching(pc::CurrentClock().Monotonic() + std::chrono::hours(1), pc::kWaitService);
        pc::RemoveWaitSource(shell);
    }
    shell.pidfd.Reset();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Runs the sysop's shell on the sysop's own terminal and waits for it. The
// caller's line never reaches the shell: its descriptors are replaced by the
// terminal and every other descriptor is closed.
void RunShellOnSysopTerminal() {
    const std::vector<std::string> programs = ShellPrograms();

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    // While the sysop types in the shell, Ctrl-C and Ctrl-\ are meant for it.
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    const pid_t child = fork();
    if (child == 0) {
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty < 0) _exit(127);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        if (tty > 2) close(tty);
        if (close_range(3, ~0U, 0) != 0) {
            const long maxFd = sysconf(_SC_OPEN_MAX);
            for (int fd = 3; fd < (maxFd > 0 ? maxFd : 1024); ++fd) close(fd);
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        // Every disposition back to the default: an ignored SIGXFSZ or
        // SIGPIPE would otherwise be inherited by everything the sysop runs.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ExecFirstShell(programs);
    }
    const int forkErrno = errno;
    if (child > 0) {
        WaitForShell(child);
        // A shell with job control may leave its own process group in front.
        const pc::Fd tty(open("/dev/tty", O_RDWR | O_NOCTTY));
        if (tty) {
            struct sigaction oldTtou {};
            sigaction(SIGTTOU, &ignore, &oldTtou);
            tcsetpgrp(tty.get(), getpgrp());
            sigaction(SIGTTOU, &oldTtou, nullptr);
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (child < 0) throw DoorFault{pc::ErrnoToCode(forkErrno)};
}

// The sysop's terminal is cleared and says where the door has gone before
// the shell's prompt appears on it (display off or not).
void ShowShellNotice() {
    LocalPrint("Sysop has exited to DOS ...", 0x0C);
    LocalNewLine();
    LocalNewLine();
    const int16_t display = door.localDisplay;
    door.localDisplay = -1;
    pc::SysopConsoleRefresh();
    door.localDisplay = display;
}

}  // namespace

void SysopChat() {
    int16_t location = 6200;
    try {
        const ActivityScope activity("chat");
        const int16_t savedDisplay = door.localDisplay;
        door.localDisplay = -1;
        SavedCallerScreen saved;
        SaveCallerScreen(saved);
        ClearScreen(0);
        ShowText("Sysop CHAT Active At " + TimeOfDayText(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);

        const int startMinute = MinuteOfDayNow();
        door.chatActive = 1;
        door.cursorRow = 3;
        door.cursorColumn = 1;
        pc::SetCursor(3, 1);

        location = 6201;
        do {
            GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
            pc::SetCursor(door.cursorRow, door.cursorColumn);
        } while (door.inputText != "\x1b");

        location = 6202;
        door.inputText.clear();
        NewLines(2);
        ShowText("Sysop CHAT Ended At " + TimeOfDayText(), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);

        // A chat across midnight still gives back its true length.
        int duration = MinuteOfDayNow() - startMinute;
        if (duration < 0) duration += kMinutesPerDay;
        door.timeAdjust = static_cast<int16_t>(door.timeAdjust - duration);
        StatusLine();

        // With the display off again the sysop's terminal goes blank; the
        // local screen itself is kept for the caller's rebuild.
        door.chatActive = 0;
        door.localDisplay = savedDisplay;

        location = 6203;
        RestoreCallerScreen(saved);
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}

void DosShell() {
    int16_t location = 6250;
    try {
        const ActivityScope activity("shell");
        SavedCallerScreen saved;
        SaveCallerScreen(saved);
        NewLines(1);
        ShowText("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
        NewLines(1);

        location = 6251;
        pc::SetPrintArea(1, pc::kScreenRows);
        pc::ClearPrintArea();
        // Without a sysop terminal there is nowhere to run the shell; the
        // caller's line is never offered one.
        if (pc::SysopConsoleActive()) {
            ShowShellNotice();
            const SysopConsoleHandedOver handedOver;
            RunShellOnSysopTerminal();
        }
        pc::ClearPrintArea();
        door.lastKeyTime = SecondsNow();

        location = 6252;
        ClearScreen(0);
        NewLines(2);
        ShowText("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);

        location = 6253;
        RestoreCallerScreen(saved);
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}
