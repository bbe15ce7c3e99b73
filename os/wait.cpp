#include "os/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "core/door_error.h"

#include "os/os_state.h"

namespace pc {

namespace {

constexpr size_t kMaxSources = WaitLoopState::kMaxSources;
constexpr size_t kMaxWaitFds = 32;

using WaitLoop = WaitLoopState;

void EnsureWakePipe(WaitLoop& loop) {
    if (loop.wakePipe[0] >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        loop.wakePipe[0] = fds[0];
        loop.wakePipe[1] = fds[1];
    }
}

// Async-signal-safe: a flag and one write to a non-blocking pipe.
void OnHangup(int) {
    const int saved = errno;
    Os().wait.hangupSeen = 1;
    if (Os().wait.wakePipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = write(Os().wait.wakePipe[1], &b, 1);
    }
    errno = saved;
}

void DrainWakePipe(const WaitLoop& loop) {
    char buf[64];
    while (read(loop.wakePipe[0], buf, sizeof buf) > 0) {
    }
}

int PollTimeoutMs(MonoTime deadline, MonoTime now) {
    if (deadline <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// What a wait may end on: what it watches, a signal and a hang-up always.
unsigned Ending(unsigned watch) { return watch | kWaitSignal | kWaitHangup; }

// One pass of the loop over a fixed list of sources.
struct Pass {
    WaitSource* sources[kMaxSources];
    size_t count = 0;
    pollfd fds[kMaxWaitFds];
    size_t first[kMaxSources];
    size_t watched[kMaxSources];
    nfds_t n = 0;

    explicit Pass(const WaitLoop& loop) : count(loop.sourceCount) {
        std::copy(loop.sources, loop.sources + count, sources);
    }

    void Watch(const WaitLoop& loop, unsigned watch) {
        n = 0;
        if (loop.wakePipe[0] >= 0) fds[n++] = {loop.wakePipe[0], POLLIN, 0};
        for (size_t i = 0; i < count; ++i) {
            first[i] = n;
            watched[i] = sources[i]->Watch(fds + n, kMaxWaitFds - n, watch);
            n += watched[i];
        }
    }

    // The earliest moment a source asks to be served, among those still to
    // come: one whose moment has passed and was not cleared by serving it
    // must not turn the wait into a spin.
    MonoTime Wake(MonoTime deadline, MonoTime now) const {
        MonoTime wake = deadline;
        for (size_t i = 0; i < count; ++i) {
            const MonoTime d = sources[i]->Deadline();
            if (d > now && d < wake) wake = d;
        }
        return wake;
    }

    unsigned Serve(const WaitLoop& loop, unsigned watch) {
        unsigned got = 0;
        if (loop.wakePipe[0] >= 0 && fds[0].revents != 0) {
            got |= kWaitSignal;
            DrainWakePipe(loop);
        }
        for (size_t i = 0; i < count; ++i) got |= sources[i]->Serve(fds + first[i], watched[i], watch);
        return got & Ending(watch);
    }
};

}  // namespace

WaitSource::~WaitSource() { RemoveWaitSource(*this); }

void AddWaitSource(WaitSource& source) {
    WaitLoop& loop = Os().wait;
    for (size_t i = 0; i < loop.sourceCount; ++i)
        if (loop.sources[i] == &source) return;
    // A source left out would never be served: the door cannot go on without it.
    if (loop.sourceCount == kMaxSources)
        throw DoorFault{err::kSubscriptOutOfRange, "", "the wait loop has room for " + std::to_string(kMaxSources) +
                                                           " sources and all are taken"};
    loop.sources[loop.sourceCount++] = &source;
}

void RemoveWaitSource(WaitSource& source) {
    WaitLoop& loop = Os().wait;
    WaitSource** end = std::remove(loop.sources, loop.sources + loop.sourceCount, &source);
    loop.sourceCount = static_cast<size_t>(end - loop.sources);
}

void InstallSignalHandlers() {
    EnsureWakePipe(Os().wait);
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

bool HangupSignalled() { return Os().wait.hangupSeen != 0; }

void ClearHangupForTest() {
    Os().wait.hangupSeen = 0;
    if (Os().wait.wakePipe[0] >= 0) DrainWakePipe(Os().wait);
}

unsigned WaitWatching(MonoTime deadline, unsigned watch) {
    WaitLoop& loop = Os().wait;
    EnsureWakePipe(loop);
    Pass pass(loop);
    for (size_t i = 0; i < pass.count; ++i) pass.sources[i]->Prepare();

    // Results already there: the descriptors are only looked at.
    unsigned ready = 0;
    for (size_t i = 0; i < pass.count; ++i) ready |= pass.sources[i]->Ready(watch);
    ready &= Ending(watch);

    Clock& clock = CurrentClock();
    const bool fake = clock.IsFake();
    for (;;) {
        pass.Watch(loop, watch);
        const MonoTime now = clock.Monotonic();
        const MonoTime wake = pass.Wake(deadline, now);
        const int timeout = (fake || ready) ? 0 : PollTimeoutMs(wake, now);
        const int rc = poll(pass.fds, pass.n, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;  // the handler has written the pipe
            // Anything else would fail again at once: the wait cannot wait.
            const int e = errno;
            throw DoorFault{e == ENOMEM ? err::kOutOfMemory : err::kDeviceIoError, "",
                            std::string("poll: ") + std::strerror(e)};
        }
        ready |= pass.Serve(loop, watch);
        if (ready) return ready;
        if (fake && rc == 0) {
            // Nothing is ready: the fake clock moves to the next moment
            // anything is due, as a real wait would have slept until then.
            const MonoTime at = clock.Monotonic();
            if (wake > at) clock.Advance(std::chrono::ceil<std::chrono::milliseconds>(wake - at));
        }
        if (clock.Monotonic() >= deadline) return kWaitTimeout;
    }
}

unsigned WaitForInput(MonoTime deadline) { return WaitWatching(deadline, kWaitLine | kWaitKeyboard); }

}  // namespace pc
