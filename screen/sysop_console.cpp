#include "screen/sysop_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "os/caller_terminal.h"
#include "os/clock.h"
#include "screen/key_decoder.h"
#include "screen/local_terminal.h"
#include "screen/screen_renderer.h"
#include "screen/terminal_caps.h"
#include "os/wait.h"
#include "screen/video_screen.h"

namespace pc {

namespace {

// How long a lone ESC waits for the rest of a key sequence.
constexpr std::chrono::milliseconds kEscapeWait{100};
// A terminal that takes none of the screen for this long is let go.
constexpr std::chrono::seconds kStallLimit{10};
// Keys from viewers waiting to be read; more are dropped.
constexpr size_t kMaxQueuedKeys = 64;

using Console = SysopConsoleState;

Console& C() { return Terminal().sysop; }

// Async-signal-safe: one write to a non-blocking pipe, errno kept. The
// console exists before this handler is installed.
void OnResize(int) {
    const int saved = errno;
    const int fd = C().winchPipe[1];
    if (fd >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = write(fd, &b, 1);
    }
    errno = saved;
}

// A resized terminal is redrawn at once, not at the next pass of the door.
void WatchResizes(Console& c) {
    if (c.winchPipe[0] >= 0) return;
    if (pipe2(c.winchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        c.winchPipe[0] = c.winchPipe[1] = -1;
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sigemptyset(&sa.sa_mask);
    // Restarted: only the wait's poll needs to see it, and it always returns.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

void CloseAtExit() { SysopConsoleClose(); }

void Release(Console& c) {
    if (c.t.fd >= 0) close(c.t.fd);
    c.t.fd = -1;
    ReleaseDrawTerminal(c.t);
    c.suspended = false;
    c.drawn = DrawnScreen{};
    c.unsent.clear();
    c.decoder.Clear();
}

// The terminal went away or cannot be used any more: carry on with the
// screen in memory only, leaving its settings as found where it still takes them.
void Detach(Console& c) {
    if (!c.suspended && tcgetpgrp(c.t.fd) == getpgrp()) tcsetattr(c.t.fd, TCSANOW, &c.t.found);
    Release(c);
}

bool Stalled(const Console& c, MonoTime now) { return now - c.lastProgress >= kStallLimit; }

// Hands the terminal what it takes now, never waiting for it. False when
// the terminal is gone or has taken nothing for too long.
bool Flush(Console& c) {
    const MonoTime now = CurrentClock().Monotonic();
    while (!c.unsent.empty()) {
        const ssize_t n = write(c.t.fd, c.unsent.data(), c.unsent.size());
        if (n > 0) {
            c.unsent.erase(0, static_cast<size_t>(n));
            c.lastProgress = now;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return !Stalled(c, now);
        return false;
    }
    return true;
}

// Takes in what the keyboard has sent, without waiting.
void ReadKeyboard(Console& c) {
    if (c.t.fd < 0 || c.suspended) return;
    pollfd p{c.t.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0) {
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Detach(c);
        return;
    }
    char buf[256];
    const ssize_t n = read(c.t.fd, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) Detach(c);
        return;
    }
    for (ssize_t i = 0; i < n; ++i) c.decoder.Feed(static_cast<uint8_t>(buf[i]));
    if (c.decoder.Pending()) c.escapeDeadline = CurrentClock().Monotonic() + kEscapeWait;
}

bool EscapeExpired(const Console& c) { return CurrentClock().Monotonic() >= c.escapeDeadline; }

// A lone ESC whose time for the rest of a sequence is up is the Esc key.
void ExpireEscape(Console& c) {
    if (!c.decoder.HasKey() && c.decoder.Pending() && EscapeExpired(c)) c.decoder.Expire();
}

// A key there to be read now, without waiting for anything.
bool KeyThere(Console& c) {
    if (!c.queued.empty()) return true;
    ReadKeyboard(c);
    ExpireEscape(c);
    return c.decoder.HasKey();
}

bool Drawing(const Console& c) { return c.t.fd >= 0 && !c.suspended; }

}  // namespace

void Console::Prepare() { SysopConsoleRefresh(); }

unsigned Console::Ready(unsigned watch) { return (watch & kWaitKeyboard) && KeyThere(*this) ? unsigned{kWaitKeyboard} : 0u; }

size_t Console::Watch(pollfd* fds, size_t room, unsigned watch) {
    size_t n = 0;
    if (winchPipe[0] >= 0 && t.fd >= 0 && n < room) fds[n++] = {winchPipe[0], POLLIN, 0};
    if (!Drawing(*this)) return n;
    // Output only while something waits to be written: a terminal that
    // takes nothing would otherwise wake the door over and over.
    const short events = static_cast<short>(((watch & kWaitKeyboard) ? POLLIN : 0) | (unsent.empty() ? 0 : POLLOUT));
    if (events != 0 && n < room) fds[n++] = {t.fd, events, 0};
    return n;
}

unsigned Console::Serve(const pollfd* fds, size_t count, unsigned watch) {
    bool redraw = false;
    bool keys = false;
    for (size_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == winchPipe[0]) {
            char buf[64];
            while (read(winchPipe[0], buf, sizeof buf) > 0) {
            }
            redraw = true;
            continue;
        }
        if (fds[i].revents & POLLOUT) redraw = true;
        if (fds[i].revents & ~POLLOUT) keys = true;
    }
    if (keys) ReadKeyboard(*this);
    // A terminal that took nothing is let go at its limit, whatever the door waits for.
    if (redraw || (Drawing(*this) && !unsent.empty() && Stalled(*this, CurrentClock().Monotonic())))
        SysopConsoleRefresh();
    return (watch & kWaitKeyboard) && KeyThere(*this) ? unsigned{kWaitKeyboard} : 0u;
}

MonoTime Console::Deadline() {
    MonoTime d = MonoTime::max();
    if (Drawing(*this) && !unsent.empty()) d = lastProgress + kStallLimit;
    if (t.fd >= 0 && decoder.Pending() && !decoder.HasKey()) d = std::min(d, escapeDeadline);
    return d;
}


bool SysopConsoleOpen(int callerInFd, int callerOutFd) {
    Console& c = C();
    if (c.t.fd >= 0) return true;

    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    c.t.fd = fd;
    // Not a terminal of ours to draw on: the caller's own line, or one where
    // we are not in the foreground.
    if (!isatty(fd) || ControllingTerminalIsCallersLine({{callerInFd, callerOutFd}, {}}) ||
        tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &c.t.found) != 0) {
        Release(c);
        return false;
    }
    if (!SetUpDrawTerminal(c.t) || !MakeRaw(fd, c.t.found)) {
        Release(c);
        return false;
    }
    // Our own open of the terminal: nobody else's descriptor turns non-blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (!c.atexitRegistered) {
        c.atexitRegistered = std::atexit(CloseAtExit) == 0;
    }
    WatchResizes(c);
    c.drawn = DrawnScreen{};
    c.lastProgress = CurrentClock().Monotonic();
    SysopConsoleRefresh();
    return true;
}

bool SysopConsoleActive() { return C().t.fd >= 0; }

void SysopConsoleRefresh() {
    Console& c = C();
    if (c.t.fd < 0 || c.suspended) return;
    if (!Flush(c)) {
        Detach(c);
        return;
    }
    if (!c.unsent.empty()) return;  // the newest screen follows once these are taken
    if (UpdateTerminalSize(c.t)) c.drawn = DrawnScreen{};  // a resized terminal is drawn afresh
    c.unsent = DrawOnTerminal(c.drawn, ShownScreen(), c.helpShown, c.t);
    c.lastProgress = CurrentClock().Monotonic();
    if (!Flush(c)) Detach(c);
}

void SysopConsoleSuspend() {
    Console& c = C();
    if (c.t.fd < 0 || c.suspended) return;
    // The shell runs on the door's screen, as it would on the PC's.
    if (c.unsent.empty()) c.lastProgress = CurrentClock().Monotonic();
    c.unsent += c.t.caps.setAttr(0x07) + c.t.caps.showCursor;
    Flush(c);
    c.unsent.clear();
    tcsetattr(c.t.fd, TCSADRAIN, &c.t.found);
    c.suspended = true;
}

void SysopConsoleResume() {
    Console& c = C();
    if (c.t.fd < 0 || !c.suspended) return;
    c.suspended = false;
    // A shell that kept the terminal's foreground would stop us on the next
    // settings change; without it the screen stays in memory only.
    if (tcgetpgrp(c.t.fd) != getpgrp() || !MakeRaw(c.t.fd, c.t.found)) {
        Detach(c);
        return;
    }
    c.decoder.Clear();
    c.drawn = DrawnScreen{};
    c.lastProgress = CurrentClock().Monotonic();
    SysopConsoleRefresh();
}

void SysopConsoleClose() {
    Console& c = C();
    if (c.t.fd < 0) return;
    if (c.suspended) {
        Release(c);
        return;
    }
    SysopConsoleRefresh();  // the last screen is shown before we let go
    if (c.t.fd < 0) return;
    if (c.unsent.empty()) c.lastProgress = CurrentClock().Monotonic();
    c.unsent += LeaveText(c.t);
    Flush(c);  // as much as the terminal takes: a stalled one must not hold up the end
    // Not TCSADRAIN: that would wait for a terminal which may never read again.
    tcsetattr(c.t.fd, TCSANOW, &c.t.found);
    Release(c);
}

void SetHelpLinesShown(bool shown) { C().helpShown = shown; }
bool HelpLinesShown() { return C().helpShown; }

bool LocalKeyWaiting() {
    Console& c = C();
    if (KeyThere(c)) return true;
    if (c.t.fd < 0 || !c.decoder.Pending()) return false;
    // An ESC with nothing after it yet: give the rest of a sequence its
    // moment, watching the keyboard only so that line input cannot cut it short.
    WaitWatching(c.escapeDeadline, kWaitKeyboard);
    return KeyThere(c);
}

std::string ReadLocalKey() {
    Console& c = C();
    c.lastKeyFromViewer = false;
    if (!c.queued.empty()) {
        QueuedKey key = std::move(c.queued.front());
        c.queued.pop_front();
        c.lastKeyFromViewer = key.fromViewer;
        return key.key;
    }
    ReadKeyboard(c);
    ExpireEscape(c);
    return c.decoder.TakeKey();
}

bool LastLocalKeyFromViewer() { return C().lastKeyFromViewer; }

void QueueViewerKey(const std::string& key) {
    Console& c = C();
    if (c.queued.size() < kMaxQueuedKeys) c.queued.push_back({key, true});
}

void InjectLocalKeyForTest(const std::string& key) { C().queued.push_back({key, false}); }

}  // namespace pc
