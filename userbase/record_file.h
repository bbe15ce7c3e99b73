// A board's binary user file of fixed-size records: opened for one read or
// one write, locked the way the board locks it, closed (and unlocked) with
// its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/fd.h"
#include "userbase/board_lock.h"

namespace ub {

// A failed open, read or write, in words for the error log.
struct FileError {
    std::string what;
};

class RecordFile {
public:
    // An existing file only; throws FileError.
    RecordFile(const std::string& path, bool forWriting);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // flock(LOCK_EX) on the whole file, tried without blocking and waited
    // for in the call's lock wait (userbase/board_lock).
    LockOutcome LockWholeFile();
    // n bytes at offset; false when the file ends before them.
    bool Read(int64_t offset, void* bytes, size_t n);
    // Throws FileError (a full disk, a file gone read-only).
    void Write(int64_t offset, const void* bytes, size_t n);

private:
    pc::Fd fd_;
};

}  // namespace ub
