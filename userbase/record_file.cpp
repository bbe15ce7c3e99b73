#include "userbase/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/files.h"

namespace ub {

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

LockOutcome RecordFile::LockWholeFile() {
    return WaitForBoardLock([this] {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EWOULDBLOCK || errno == EINTR) return false;
        throw FileError{std::string("cannot lock: ") + std::strerror(errno)};
    });
}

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
