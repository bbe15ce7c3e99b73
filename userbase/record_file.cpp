#include "userbase/record_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/door_error.h"
#include "os/file_calls.h"
#include "os/files.h"

namespace ub {

namespace {

void OnAlarm(int) {}

// Blocks in flock until it is granted or the deadline's alarm interrupts
// it; any other signal (a hang-up) only interrupts one attempt.
bool FlockWithDeadline(int fd, int seconds) {
    struct sigaction sa {}, old {};
    sa.sa_handler = OnAlarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the alarm must end the wait
    sigaction(SIGALRM, &sa, &old);
    sigset_t alarmOnly, oldMask;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarmOnly, &oldMask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool granted = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        itimerval timer{};
        timer.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000);
        timer.it_value.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
        setitimer(ITIMER_REAL, &timer, nullptr);
        const int rc = ::flock(fd, LOCK_EX);
        const int saved = errno;
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        if (rc == 0) {
            granted = true;
            break;
        }
        if (saved != EINTR) break;
    }
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    return granted;
}

}  // namespace

RecordFile::RecordFile(const std::string& path, bool forWriting) : path_(path) {
    // Opened through the file layer, by the link rule, for reads as well as
    // writes; no file is made: a file that has gone is reported.
    try {
        fd_ = forWriting ? pc::OpenForWritingInPlace(path) : pc::OpenRegularForReading(path);
    } catch (const DoorFault& f) {
        throw FileError{f.traced ? f.reason : "cannot open: " + f.reason};
    }
}

RecordFile::~RecordFile() = default;

bool RecordFile::LockWholeFile(int seconds) { return FlockWithDeadline(fd_.get(), seconds); }

bool RecordFile::Read(int64_t offset, void* bytes, size_t n) {
    if (offset < 0) return false;
    const ssize_t got = pc::ReadAllAt(fd_.get(), offset, bytes, n);
    if (got < 0) throw FileError{std::string("cannot read: ") + std::strerror(errno)};
    return static_cast<size_t>(got) == n;
}

void RecordFile::Write(int64_t offset, const void* bytes, size_t n) {
    if (!pc::WriteAllAt(fd_.get(), offset, std::string_view(static_cast<const char*>(bytes), n)))
        throw FileError{std::string("cannot write: ") + std::strerror(errno)};
    if (pc::sys::Fsync(fd_.get()) != 0) throw FileError{std::string("cannot write: ") + std::strerror(errno)};
}

}  // namespace ub
