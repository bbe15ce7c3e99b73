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
    // Written only through links the door follows (os/files).
    std::string opened = path;
    if (forWriting) {
        std::string refusal;
        opened = pc::PathThroughLinks(path, refusal);
        if (!refusal.empty()) throw FileError{refusal};
    }
    // No O_CREAT: a file that has gone is reported, never made anew.
    fd_.Reset(::open(opened.c_str(), (forWriting ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_) throw FileError{std::string("cannot open: ") + std::strerror(errno)};
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd_.Reset();
        throw FileError{"cannot open: not a regular file"};
    }
}

RecordFile::~RecordFile() = default;

bool RecordFile::LockWholeFile(int seconds) { return FlockWithDeadline(fd_.get(), seconds); }

bool RecordFile::Read(int64_t offset, void* bytes, size_t n) {
    if (offset < 0) return false;
    const ssize_t got = ::pread(fd_.get(), bytes, n, static_cast<off_t>(offset));
    if (got < 0) throw FileError{std::string("cannot read: ") + std::strerror(errno)};
    return static_cast<size_t>(got) == n;
}

void RecordFile::Write(int64_t offset, const void* bytes, size_t n) {
    if (!pc::WriteAllAt(fd_.get(), offset, std::string_view(static_cast<const char*>(bytes), n)))
        throw FileError{std::string("cannot write: ") + std::strerror(errno)};
    if (::fsync(fd_.get()) != 0) throw FileError{std::string("cannot write: ") + std::strerror(errno)};
}

}  // namespace ub
