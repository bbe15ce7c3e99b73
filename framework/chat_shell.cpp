// The sysop's chat (F10) and shell (F5). Both interrupt the input being
// typed and afterwards put the caller's screen, cursor and half-typed line
// back as they were.
#include "framework/chat_shell.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "framework/door_context.h"
#include "framework/door_error.h"
#include "framework/key_input.h"
#include "framework/prompts.h"
#include "framework/shutdown.h"
#include "framework/supervision.h"
#include "framework/watch_status.h"
#include "platform/files.h"
#include "platform/sysop_console.h"
#include "platform/video_screen.h"
#include "terminal/console_helpers.h"
#include "terminal/display.h"
#include "terminal/screen_control.h"
#include "terminal/status_line.h"

namespace {

constexpr int kMinutesPerDay = 1440;

// What an interruption must put back afterwards.
struct SavedCallerScreen {
    ScreenBuffer cells{};
    int16_t row = 1;
    int16_t column = 1;
    std::string line;
};

void SaveCallerScreen(SavedCallerScreen& saved) {
    SaveScreen(saved.cells);
    saved.row = door.cursorRow;
    saved.column = door.cursorColumn;
    saved.line = door.inputText;
}

// The end of both: a key from either side, then the old screen again.
void RestoreCallerScreen(const SavedCallerScreen& saved) {
    PressEnter();
    RedrawScreen(saved.cells);
    door.cursorRow = saved.row;
    door.cursorColumn = saved.column;
    ShowText(std::string_view{}, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    door.inputText = saved.line;
}

// The sysop's terminal belongs to the shell for this object's lifetime.
struct SysopConsoleHandedOver {
    SysopConsoleHandedOver() { pc::SysopConsoleSuspend(); }
    ~SysopConsoleHandedOver() { pc::SysopConsoleResume(); }
    SysopConsoleHandedOver(const SysopConsoleHandedOver&) = delete;
    SysopConsoleHandedOver& operator=(const SysopConsoleHandedOver&) = delete;
};

// COMSPEC, else SHELL, else the system shell. The name is run as a program,
// never handed to a shell as a command line.
std::string ShellProgram() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "/bin/sh";
}

// Runs the sysop's shell on the sysop's own terminal and waits for it. The
// caller's line never reaches the shell: its descriptors are replaced by the
// terminal and every other descriptor is closed.
void RunShellOnSysopTerminal() {
    const std::string program = ShellProgram();

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    // While the sysop types in the shell, Ctrl-C and Ctrl-\ are meant for it.
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    const std::string notice = "Cannot run " + program + "\r\n";
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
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
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}) {
            sigaction(sig, &dfl, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(program.c_str(), argv);
        [[maybe_unused]] const ssize_t n = write(2, notice.data(), notice.size());
        _exit(127);
    }
    const int forkErrno = errno;
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A shell with job control may leave its own process group in front.
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty >= 0) {
            struct sigaction oldTtou {};
            sigaction(SIGTTOU, &ignore, &oldTtou);
            tcsetpgrp(tty, getpgrp());
            sigaction(SIGTTOU, &oldTtou, nullptr);
            close(tty);
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (child < 0) throw DoorFault{pc::ErrnoToCode(forkErrno)};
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

        door.chatActive = 0;
        door.localDisplay = savedDisplay;
        if (savedDisplay == 0) {
            pc::SetColour(0x07);
            pc::SetPrintArea(1, pc::kScreenRows);
            pc::ClearPrintArea();
        }

        location = 6203;
        RestoreCallerScreen(saved);
    } catch (const DoorFault& f) {
        CoreErrorHandler(f.code, location);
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
        CoreErrorHandler(f.code, location);
    }
}
