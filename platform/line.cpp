#include "platform/line.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/wait.h"

namespace pc {

namespace {
// Bytes kept above the kernel's buffer; beyond this the line's own flow
// control holds the caller back.
constexpr size_t kBufferCap = 16384;
constexpr size_t kReadChunk = 4096;
}  // namespace

Line::Line(int in, int out) : in_(in), out_(out) {
    struct stat st;
    outIsSocket_ = ::fstat(out_, &st) == 0 && S_ISSOCK(st.st_mode);
}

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

bool Line::WaitWritable() {
    for (;;) {
        struct pollfd p = {out_, POLLOUT, 0};
        // The one-second bound only lets a SIGHUP that arrived just before
        // poll be seen; nothing is retried faster than that.
        const int rc = ::poll(&p, 1, 1000);
        if (HangupSignalled()) return false;
        if (rc < 0) {
            if (errno == EINTR) continue;
            lost_ = true;
            return false;
        }
        if (rc == 0) continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            lost_ = true;
            return false;
        }
        if (p.revents & POLLOUT) return true;
    }
}

bool Line::Send(std::string_view bytes) {
    if (CarrierLost()) return false;
    while (!bytes.empty()) {
        // A signal that cut a write short leaves no EINTR to see; the next
        // blocking write must not start once the board has hung up.
        if (HangupSignalled()) return false;
        const ssize_t n = outIsSocket_ ? ::send(out_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                       : ::write(out_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable()) return false;
            continue;
        }
        lost_ = true;  // EPIPE, ECONNRESET, EIO: the caller is gone
        return false;
    }
    return true;
}

}  // namespace pc
