#include "os/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "os/wait.h"

namespace pc {

namespace {
// Bytes kept above the kernel's buffer; beyond this the line's own flow
// control holds the caller back.
constexpr size_t kBufferCap = 16384;
constexpr size_t kReadChunk = 4096;

// A blocking terminal or pipe would hold a send for as long as the caller
// does not read. The file status flags belong to the board's description,
// so the door opens the same terminal or pipe again for itself, without
// blocking. Regular files are left alone: a new description would have
// its own offset.
Fd OpenOwnOutput(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK)) return Fd();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return Fd();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    int own;
    do {
        own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (own < 0 && errno == EINTR);
    return Fd(own);  // none: sends block as the board's descriptor does
}

}  // namespace

Line::Line(int in, int out) : in_(in), out_(out) {
    struct stat st;
    outIsSocket_ = ::fstat(out_, &st) == 0 && S_ISSOCK(st.st_mode);
    if (!outIsSocket_) ownOut_ = OpenOwnOutput(out_);
    AddWaitSource(*this);
}

Line::~Line() = default;

void Line::Pump() {
    // Reads are whole chunks: topping up a nearly full buffer a byte at a
    // time would cost a system call for every byte of a flood.
    if (lost_ || PendingCount() + kReadChunk > kBufferCap) return;
    // Bytes already read are let go before more come in; a caller who never
    // pauses would otherwise grow the buffer by everything ever received.
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    } else if (head_ >= kBufferCap) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
    struct pollfd p = {in_, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return;
    if (p.revents & POLLNVAL) {
        lost_ = true;
        return;
    }
    char buf[kReadChunk];
    // poll said readable (or hung up), so this read returns at once even on
    // a blocking descriptor shared with the board.
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n > 0) {
        buffer_.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
        lost_ = true;  // end of file: the far end closed
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) lost_ = true;
    } else {
        lost_ = true;  // EIO from a hung-up terminal, ECONNRESET, ...
    }
}

int Line::TakeByte() {
    if (!Pending()) Pump();
    if (!Pending()) return -1;
    return static_cast<unsigned char>(buffer_[head_++]);
}

void Line::Discard() {
    buffer_.clear();
    head_ = 0;
    if (::isatty(in_)) ::tcflush(in_, TCIFLUSH);
    // Sockets and pipes have no flush: read off what is there now, bounded
    // so that a caller sending without pause cannot hold the door here.
    for (size_t taken = 0; taken < 4 * kBufferCap && !lost_;) {
        Pump();
        if (!Pending()) break;
        taken += PendingCount();
        buffer_.clear();
        head_ = 0;
    }
}

bool Line::CarrierLost() {
    if (lost_) return true;
    if (HangupSignalled()) return true;
    Pump();
    if (lost_) return true;
    if (out_ != in_) {
        // A caller on a pair of pipes hangs up by closing the far end of
        // the output pipe; poll reports that as an error on our end.
        struct pollfd p = {out_, 0, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) lost_ = true;
    }
    if (!lost_ && ModemCarrierLost()) lost_ = true;
    return lost_;
}

bool Line::WaitWritable(MonoTime deadline) {
    Clock& clock = CurrentClock();
    for (;;) {
        const MonoTime now = clock.Monotonic();
        if (now >= deadline) {
            lost_ = true;  // the caller stopped reading
            return false;
        }
        // The wait serves the sysop's terminal and the viewers meanwhile. It
        // looks again each second: a pseudo-terminal can make room without
        // waking its writer. A fake clock moves on the same steps.
        const MonoTime until = std::min(deadline, now + std::chrono::seconds(1));
        const unsigned woke = WaitWatching(until, kWaitLineOutput);
        if (HangupSignalled()) return false;
        if (woke & kWaitHangup) {
            lost_ = true;
            return false;
        }
        if (woke & kWaitLineOutput) return true;
    }
}

unsigned Line::HangupOnce() {
    if (hangupReported_) return 0;
    hangupReported_ = true;
    return kWaitHangup;
}

unsigned Line::Ready(unsigned watch) {
    unsigned ready = (watch & kWaitLine) && Pending() ? unsigned{kWaitLine} : 0u;
    if (lost_) ready |= HangupOnce();
    return ready;
}

size_t Line::Watch(pollfd* fds, size_t room, unsigned watch) {
    size_t n = 0;
    // Without its input watched, the line is looked at for a hang-up only:
    // unread caller bytes do not wake the wait.
    if (n < room && ((watch & kWaitLine) || !hangupReported_))
        fds[n++] = {in_, static_cast<short>(((watch & kWaitLine) ? POLLIN : 0) | POLLRDHUP), 0};
    // A caller on a pair of pipes hangs up by closing the far end of the
    // output pipe; poll reports that as an error on our end.
    if (n < room && ((watch & kWaitLineOutput) || (!hangupReported_ && SendFd() != in_)))
        fds[n++] = {SendFd(), static_cast<short>((watch & kWaitLineOutput) ? POLLOUT : 0), 0};
    return n;
}

unsigned Line::Serve(const pollfd* fds, size_t count, unsigned watch) {
    unsigned got = 0;
    bool gone = false;
    for (size_t i = 0; i < count; ++i) {
        const short ev = fds[i].revents;
        if (ev == 0) continue;
        if (ev & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) gone = true;
        if (fds[i].fd == in_ && (watch & kWaitLine)) got |= kWaitLine;
        if (fds[i].fd == SendFd() && (watch & kWaitLineOutput) && (ev & POLLOUT)) got |= kWaitLineOutput;
    }
    if (gone) got |= HangupOnce();
    return got;
}

bool Line::Send(std::string_view bytes) {
    if (CarrierLost()) return false;
    MonoTime stallDeadline = CurrentClock().Monotonic() + kSendStallLimit;
    while (!bytes.empty()) {
        // A signal that cut a write short leaves no EINTR to see; the next
        // blocking write must not start once the board has hung up.
        if (HangupSignalled()) return false;
        // MSG_DONTWAIT: a socket's own flags may say blocking.
        const ssize_t n = outIsSocket_ ? ::send(out_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                       : ::write(SendFd(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            lastSend_ = CurrentClock().Monotonic();
            stallDeadline = lastSend_ + kSendStallLimit;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable(stallDeadline)) return false;
            continue;
        }
        lost_ = true;  // EPIPE, ECONNRESET, EIO: the caller is gone
        return false;
    }
    return true;
}

namespace {

// Pseudo-terminal slaves (Unix98, majors 136-143, and the old BSD ones, 3).
bool IsPseudoTerminal(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) return false;
    const unsigned m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

}  // namespace

int Line::Unsent() const {
    int n = 0;
    // SIOCOUTQ for a socket is TIOCOUTQ for a terminal: the queue tcdrain waits on.
    if (::ioctl(out_, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

void Line::LetOutputArrive() {
    if (CarrierLost()) return;
    Clock& clock = CurrentClock();
    const MonoTime start = clock.Monotonic();
    const bool pseudoTerminal = IsPseudoTerminal(out_);
    if (!pseudoTerminal && !outIsSocket_ && !::isatty(out_)) return;
    const MonoTime until =
        pseudoTerminal ? std::min(start + kDrainLimit, lastSend_ + kPseudoTerminalLinger) : start + kDrainLimit;
    // Queues give no event when they empty: looked at again every 10 ms.
    constexpr std::chrono::milliseconds kStep{10};
    for (MonoTime now = start; now < until; now = clock.Monotonic()) {
        if (!pseudoTerminal && Unsent() == 0) return;
        const unsigned woke = WaitWatching(pseudoTerminal ? until : std::min(until, now + kStep), 0);
        if (HangupSignalled() || (woke & kWaitHangup) || lost_) return;
    }
}

}  // namespace pc
