#include "platform/sysop_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>

#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/screen_renderer.h"
#include "platform/wait.h"
#include "platform/wait_internal.h"
#include "platform/video_screen.h"

// terminfo's header defines a great many short macros; it comes last.
#include <curses.h>
#include <term.h>

namespace pc {

namespace {

// How long a lone ESC waits for the rest of a key sequence.
constexpr std::chrono::milliseconds kEscapeWait{100};

struct Console {
    int fd = -1;
    bool suspended = false;
    termios found{};
    TERMINAL* term = nullptr;
    RenderCaps caps;
    DrawnScreen drawn;
    int termRows = 0;
    int termCols = 0;
    std::string leave;  // attributes and cursor back, the shell's prompt below our screen
    KeyDecoder decoder;
    MonoTime escapeDeadline{};
    bool atexitRegistered = false;
    bool waitingForEscape = false;  // the wait asks LocalKeyWaiting again
};

// Never destroyed: the exit handler may run after static destructors.
Console& C() {
    static Console* console = new Console;
    return *console;
}

std::deque<std::string>& Injected() {
    static auto* keys = new std::deque<std::string>;
    return *keys;
}

void CloseAtExit() { SysopConsoleClose(); }

std::string Cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return s;
}

bool Flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

int Number(const char* name) { return tigetnum(const_cast<char*>(name)); }

std::string Param(const std::string& cap, int a) {
    if (cap.empty()) return "";
    const char* s = tiparm(cap.c_str(), a);
    return s != nullptr ? s : "";
}

std::string Param(const std::string& cap, int a, int b) {
    if (cap.empty()) return "";
    const char* s = tiparm(cap.c_str(), a, b);
    return s != nullptr ? s : "";
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The device behind a terminal descriptor; /dev/tty itself reports only
// its own node, so the kernel is asked which terminal it stands for.
bool TerminalDevice(int fd, dev_t& dev) {
#ifdef TIOCGDEV
    unsigned int d = 0;
    if (ioctl(fd, TIOCGDEV, &d) == 0) {
        dev = makedev((d >> 8) & 0xfff, (d & 0xff) | ((d >> 12) & 0xfff00));
        return true;
    }
#endif
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    dev = st.st_rdev;
    return true;
}

// Whether a caller descriptor is the same terminal as our /dev/tty.
bool IsCallerLine(int ttyFd, int callerFd) {
    if (callerFd < 0 || !isatty(callerFd)) return false;
    // Our controlling terminal answers tcgetsid; any other terminal refuses.
    if (tcgetsid(callerFd) != -1) return true;
    dev_t tty = 0;
    dev_t caller = 0;
    if (TerminalDevice(ttyFd, tty) && TerminalDevice(callerFd, caller) && tty == caller) return true;
    struct stat a {};
    struct stat b {};
    return fstat(ttyFd, &a) == 0 && fstat(callerFd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool LocaleIsUtf8() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    // nl_langinfo_l answers for the C locale in a statically linked
    // program; asked through uselocale, both kinds of build agree.
    const locale_t previous = uselocale(loc);
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    uselocale(previous);
    freelocale(loc);
    return utf8;
}

bool TerminalSize(int fd, int& rows, int& cols) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        return true;
    }
    rows = Number("lines");
    cols = Number("cols");
    return rows > 0 && cols > 0;
}

bool BigEnough(int rows, int cols) { return rows >= kScreenRows && cols >= kScreenCols; }

// Reads the terminal's description; false when it cannot be drawn on.
bool LoadCaps(Console& c) {
    const std::string cup = Cap("cup");
    if (cup.empty()) return false;
    const std::string sgr0 = Cap("sgr0");
    const std::string setaf = Cap("setaf");
    const std::string setab = Cap("setab");
    const std::string bold = Cap("bold");
    const std::string blink = Cap("blink");
    const int colours = Number("colors");
    const bool sixteen = colours >= 16;

    c.caps.moveTo = [cup](int row, int col) { return Param(cup, row - 1, col - 1); };
    c.caps.setAttr = [=](uint8_t attr) {
        static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        const bool bright = (attr & 0x08) != 0;
        std::string s = sgr0;
        if (bright && !sixteen) s += bold;
        if ((attr & 0x80) != 0) s += blink;
        if (!setaf.empty()) s += Param(setaf, kPcToAnsi[attr & 7] + (bright && sixteen ? 8 : 0));
        if (!setab.empty()) s += Param(setab, kPcToAnsi[(attr >> 4) & 7]);
        return s;
    };
    c.caps.clear = Cap("clear");
    c.caps.hideCursor = Cap("civis");
    c.caps.showCursor = Cap("cnorm");
    c.caps.utf8 = LocaleIsUtf8();
    c.caps.cornerSafe = !(Flag("am") && !Flag("xenl") && c.termRows == kScreenRows &&
                          c.termCols == kScreenCols);

    // No alternate screen: as on the PC, the door's last screen (an error
    // report, say) stays in view after it ends; the shell continues below it.
    c.leave = sgr0 + c.caps.showCursor + Param(cup, kScreenRows - 1, 0) + "\r\n";
    return true;
}

bool MakeRaw(const Console& c) {
    termios raw = c.found;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(c.fd, TCSANOW, &raw) == 0;
}

void Release(Console& c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    if (c.term != nullptr) del_curterm(c.term);
    c.term = nullptr;
    c.suspended = false;
    c.drawn = DrawnScreen{};
    c.decoder.Clear();
}

// The terminal went away or cannot be used any more: carry on with the
// screen in memory only, leaving its settings as found where it still takes them.
void Detach(Console& c) {
    if (!c.suspended && tcgetpgrp(c.fd) == getpgrp()) tcsetattr(c.fd, TCSANOW, &c.found);
    SetKeyboardWaitFd(-1);
    Release(c);
}

// Takes in what the keyboard has sent, without waiting.
void ReadKeyboard(Console& c) {
    if (c.fd < 0 || c.suspended) return;
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0) {
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Detach(c);
        return;
    }
    char buf[256];
    const ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) Detach(c);
        return;
    }
    for (ssize_t i = 0; i < n; ++i) c.decoder.Feed(static_cast<uint8_t>(buf[i]));
    if (c.decoder.Pending()) c.escapeDeadline = CurrentClock().Monotonic() + kEscapeWait;
}

bool EscapeExpired(const Console& c) { return CurrentClock().Monotonic() >= c.escapeDeadline; }

}  // namespace

bool SysopConsoleOpen(int callerInFd, int callerOutFd) {
    Console& c = C();
    if (c.fd >= 0) return true;

    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    c.fd = fd;
    // Not a terminal of ours to draw on: the caller's own line, or one where
    // we are not in the foreground.
    if (!isatty(fd) || IsCallerLine(fd, callerInFd) || IsCallerLine(fd, callerOutFd) ||
        tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &c.found) != 0) {
        Release(c);
        return false;
    }
    int err = 0;
    if (setupterm(nullptr, fd, &err) != OK) {
        Release(c);
        return false;
    }
    c.term = cur_term;
    if (!TerminalSize(fd, c.termRows, c.termCols) || !BigEnough(c.termRows, c.termCols) ||
        !LoadCaps(c) || !MakeRaw(c)) {
        Release(c);
        return false;
    }
    if (!c.atexitRegistered) {
        c.atexitRegistered = std::atexit(CloseAtExit) == 0;
    }
    c.drawn = DrawnScreen{};
    SetKeyboardWaitFd(fd);
    SysopConsoleRefresh();
    return true;
}

bool SysopConsoleActive() { return C().fd >= 0; }

void SysopConsoleRefresh() {
    Console& c = C();
    if (c.fd < 0 || c.suspended) return;
    int rows = 0;
    int cols = 0;
    if (TerminalSize(c.fd, rows, cols) && (rows != c.termRows || cols != c.termCols)) {
        c.termRows = rows;
        c.termCols = cols;
        c.drawn.valid = false;  // a resized terminal is drawn afresh
    }
    if (!BigEnough(c.termRows, c.termCols)) return;  // drawn again once it is large enough
    const TextScreen& screen = ShownScreen();
    const std::string bytes = RenderScreen(c.drawn, screen, c.caps);
    if (bytes.empty()) return;
    if (!WriteAll(c.fd, bytes)) {
        Detach(c);
        return;
    }
    c.drawn = DrawnAfter(c.drawn, screen, c.caps);
}

void SysopConsoleSuspend() {
    Console& c = C();
    if (c.fd < 0 || c.suspended) return;
    // The shell runs on the door's screen, as it would on the PC's.
    WriteAll(c.fd, c.caps.setAttr(0x07) + c.caps.showCursor);
    tcsetattr(c.fd, TCSADRAIN, &c.found);
    SetKeyboardWaitFd(-1);
    c.suspended = true;
}

void SysopConsoleResume() {
    Console& c = C();
    if (c.fd < 0 || !c.suspended) return;
    c.suspended = false;
    // A shell that kept the terminal's foreground would stop us on the next
    // settings change; without it the screen stays in memory only.
    if (tcgetpgrp(c.fd) != getpgrp() || !MakeRaw(c)) {
        Detach(c);
        return;
    }
    c.decoder.Clear();
    c.drawn = DrawnScreen{};
    SetKeyboardWaitFd(c.fd);
    SysopConsoleRefresh();
}

void SysopConsoleClose() {
    Console& c = C();
    if (c.fd < 0) return;
    if (c.suspended) {
        SetKeyboardWaitFd(-1);
        Release(c);
        return;
    }
    SysopConsoleRefresh();  // the last screen is shown before we let go
    if (c.fd < 0) return;
    WriteAll(c.fd, c.leave);
    tcsetattr(c.fd, TCSADRAIN, &c.found);
    SetKeyboardWaitFd(-1);
    Release(c);
}

bool LocalKeyWaiting() {
    if (!Injected().empty()) return true;
    Console& c = C();
    ReadKeyboard(c);
    if (c.decoder.HasKey()) return true;
    if (c.fd < 0 || !c.decoder.Pending()) return false;
    // An ESC with nothing after it yet: give the rest of a sequence a moment,
    // watching the keyboard only so that line input cannot cut the wait short.
    if (c.waitingForEscape) return false;
    if (!EscapeExpired(c)) {
        c.waitingForEscape = true;
        WaitWatching(c.escapeDeadline, kWaitKeyboard);
        c.waitingForEscape = false;
        ReadKeyboard(c);
    }
    if (c.decoder.Pending() && EscapeExpired(c)) c.decoder.Expire();
    return c.decoder.HasKey();
}

std::string ReadLocalKey() {
    if (!Injected().empty()) {
        std::string key = Injected().front();
        Injected().pop_front();
        return key;
    }
    Console& c = C();
    ReadKeyboard(c);
    if (!c.decoder.HasKey() && c.decoder.Pending() && EscapeExpired(c)) c.decoder.Expire();
    return c.decoder.TakeKey();
}

void InjectLocalKeyForTest(const std::string& key) { Injected().push_back(key); }

}  // namespace pc
