// A descriptor owned for its scope: closed when its owner goes, or at once
// with Close() where the close's own result matters (a deferred write error
// shows up only there). Every floor keeps its descriptors in one of these.
#pragma once

#include <dirent.h>

#include <memory>
#include <utility>

namespace pc {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up to a new owner.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the one held (if any) and holds fd instead.
    void Reset(int fd = -1);
    // Closes now; the close's result (0, or -1 with errno set).
    int Close();

private:
    int fd_ = -1;
};

// A directory listing owned for its scope.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A listing read through fd, which it then owns (closed with it); empty,
// and fd closed, when fd is no directory to list.
Dir DirFrom(Fd fd);

}  // namespace pc
