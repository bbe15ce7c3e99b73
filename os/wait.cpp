#include "os/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace pc {

namespace {

int lineFd = -1;
int keyboardFd = -1;
bool (*linePending)() = nullptr;

constexpr size_t kMaxServices = 4;
constexpr size_t kMaxWaitFds = 32;
WaitService services[kMaxServices];
size_t serviceCount = 0;

volatile sig_atomic_t hangupSeen = 0;
int wakePipe[2] = {-1, -1};

void EnsureWakePipe() {
    if (wakePipe[0] >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakePipe[0] = fds[0];
        wakePipe[1] = fds[1];
    }
}

// Async-signal-safe: a flag and one write to a non-blocking pipe.
void OnHangup(int) {
    const int saved = errno;
    hangupSeen = 1;
    if (wakePipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = write(wakePipe[1], &b, 1);
    }
    errno = saved;
}

void DrainWakePipe() {
    char buf[64];
    while (read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

int PollTimeoutMs(MonoTime deadline, MonoTime now) {
    if (deadline <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

void SetLineWaitFd(int fd) { lineFd = fd; }
void SetKeyboardWaitFd(int fd) { keyboardFd = fd; }
void SetLinePendingProbe(bool (*probe)()) { linePending = probe; }

void AddWaitService(const WaitService& service) {
    for (size_t i = 0; i < serviceCount; ++i)
        if (services[i].watch == service.watch) return;
    if (serviceCount < kMaxServices) services[serviceCount++] = service;
}

void InstallSignalHandlers() {
    EnsureWakePipe();
    struct sigaction sa {};
    sa.sa_handler = OnHangup;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a write blocked on a caller who no longer reads must
    // return when the board hangs up or ends the door.
    sa.sa_flags = 0;
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Interrupt and quit are ended the same way: the drop file still goes back.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit must fail the write (error 61), not kill the door
    // before it can report.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool HangupSignalled() { return hangupSeen != 0; }

void ClearHangupForTest() {
    hangupSeen = 0;
    if (wakePipe[0] >= 0) DrainWakePipe();
}

unsigned WaitWatching(MonoTime deadline, unsigned watch) {
    for (size_t i = 0; i < serviceCount; ++i)
        if (services[i].refresh != nullptr) services[i].refresh();
    EnsureWakePipe();

    // Input already buffered above the descriptors counts as ready.
    unsigned ready = 0;
    if ((watch & kWaitLine) && linePending && linePending()) ready |= kWaitLine;
    if (watch & kWaitKeyboard)
        for (size_t i = 0; i < serviceCount; ++i)
            if (services[i].keyWaiting != nullptr && services[i].keyWaiting()) ready |= kWaitKeyboard;

    Clock& clock = CurrentClock();
    const bool fake = clock.IsFake();
    for (;;) {
        struct pollfd fds[kMaxWaitFds];
        unsigned bits[kMaxWaitFds];
        nfds_t n = 0;
        if ((watch & kWaitLine) && lineFd >= 0) {
            fds[n] = {lineFd, POLLIN, 0};
            bits[n++] = kWaitLine;
        }
        if ((watch & kWaitKeyboard) && keyboardFd >= 0) {
            fds[n] = {keyboardFd, POLLIN, 0};
            bits[n++] = kWaitKeyboard;
        }
        if (wakePipe[0] >= 0) {
            fds[n] = {wakePipe[0], POLLIN, 0};
            bits[n++] = kWaitSignal;
        }
        const nfds_t own = n;
        nfds_t first[kMaxServices];
        size_t count[kMaxServices];
        // A service may register another while it serves: that one joins next time round.
        const size_t watched = serviceCount;
        for (size_t i = 0; i < watched; ++i) {
            first[i] = n;
            count[i] = services[i].watch(fds + n, kMaxWaitFds - n);
            n += count[i];
        }

        // With input already buffered the descriptors are only looked at.
        const int timeout = (fake || ready) ? 0 : PollTimeoutMs(deadline, clock.Monotonic());
        const int rc = poll(fds, n, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;  // the handler has written the pipe
            return ready;
        }
        if (rc > 0) {
            for (nfds_t i = 0; i < own; ++i) {
                if (fds[i].revents == 0) continue;
                ready |= bits[i];
                if (bits[i] == kWaitSignal) DrainWakePipe();
            }
            for (size_t i = 0; i < watched; ++i) {
                const unsigned queued = services[i].serve(fds + first[i], count[i]);
                if (watch & kWaitKeyboard) ready |= queued & kWaitKeyboard;
                ready |= queued & watch & kWaitService;
            }
            if (ready) return ready;
            if (clock.Monotonic() >= deadline) return kWaitTimeout;
            continue;
        }
        if (ready) return ready;
        if (fake) {
            const MonoTime now = clock.Monotonic();
            if (deadline > now) clock.Advance(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
            return kWaitTimeout;
        }
        if (clock.Monotonic() >= deadline) return kWaitTimeout;
    }
}

unsigned WaitForInput(MonoTime deadline) { return WaitWatching(deadline, kWaitLine | kWaitKeyboard); }

}  // namespace pc
