#include "os/fd.h"

#include <cerrno>

#include "os/file_calls.h"

namespace pc {

void Fd::Reset(int fd) {
    if (fd_ >= 0) sys::Close(fd_);
    fd_ = fd;
}

Dir DirFrom(Fd fd) {
    Dir d(::fdopendir(fd.get()));
    if (d) {
        fd.Release();
    } else {
        // The caller reports why the listing failed, not the close.
        const int e = errno;
        fd.Reset();
        errno = e;
    }
    return d;
}

int Fd::Close() {
    if (fd_ < 0) return 0;
    // Linux frees the descriptor even when close fails: never retried.
    return sys::Close(std::exchange(fd_, -1));
}

}  // namespace pc
