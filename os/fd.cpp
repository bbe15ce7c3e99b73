#include "os/fd.h"

#include "os/file_calls.h"

namespace pc {

void Fd::Reset(int fd) {
    if (fd_ >= 0) sys::Close(fd_);
    fd_ = fd;
}

int Fd::Close() {
    if (fd_ < 0) return 0;
    // Linux frees the descriptor even when close fails: never retried.
    return sys::Close(std::exchange(fd_, -1));
}

}  // namespace pc
