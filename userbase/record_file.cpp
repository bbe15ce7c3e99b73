/*
 * Reads and writes a user file at given offsets through one descriptor. System errors become
 * FileError, while a busy lock or a record past the end is an ordinary result. The lock belongs to
 * the descriptor, so locking, reading and writing must go through the same object.
 */
#include "userbase/record_file.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "core/door_error.h"
#include "os/file_calls.h"
#include "os/files.h"

namespace ub {

RecordFile::RecordFile(const std::string& path, bool forWriting) {
    // Opened through the file layer, by the link rule, for reads as well as
    // writes; no file is made: a file that has gone is reported.
    try {
        fd_ = forWriting ? pc::OpenForWritingInPlace(path) : pc::OpenRegularForReading(path);
    } catch (const DoorFault& f) {
        throw FileError{f.traced ? f.reason : "cannot open: " + f.reason};
    }
}

RecordFile::~RecordFile() = default;

LockOutcome RecordFile::LockWholeFile() {
    return WaitForBoardLock([this] {
        if (pc::sys::Flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return true;
        // Held elsewhere or interrupted by a signal: false asks for another try.
        if (errno == EWOULDBLOCK || errno == EINTR) return false;
        throw FileError{std::string("cannot lock: ") + std::strerror(errno)};
    });
}

bool RecordFile::Read(int64_t offset, void* bytes, size_t n) {
    if (offset < 0) return false;
    const ssize_t got = pc::ReadAllAt(fd_.get(), offset, bytes, n);
    if (got < 0) throw FileError{std::string("cannot read: ") + std::strerror(errno)};
    // A short read is no error: 1000 of 1536 bytes gives false.
    return static_cast<size_t>(got) == n;
}

void RecordFile::Write(int64_t offset, const void* bytes, size_t n) {
    if (!pc::WriteAllAt(fd_.get(), offset, std::string_view(static_cast<const char*>(bytes), n)))
        throw FileError{std::string("cannot write: ") + std::strerror(errno)};
    // Flushing here brings out errors that the write alone may not report.
    if (pc::sys::Fsync(fd_.get()) != 0) throw FileError{std::string("cannot write: ") + std::strerror(errno)};
}

}  // namespace ub
