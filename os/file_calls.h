// The system calls the file layer makes on the boards' files, in one place:
// the door's reads and writes of drop files, logs and user bases all pass
// here. A build with POSTRIX_FAULT_HOOK (the test build) can make the Nth
// call of a kind fail with a chosen errno, once or from then on, set by
// the environment variable POSTRIX_FAULTS read at the first call:
//   POSTRIX_FAULTS=KIND:N:ERRNO[:always]   (e.g. write:3:ENOSPC)
// KIND is open, read, write, fsync, rename, flock or close. When the fault
// strikes, a line "KIND N ERRNO" is appended to the file POSTRIX_FAULT_NOTE
// names, so a test knows the call was reached. A build without the hook has
// none of this: each call is the system's own.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

namespace pc::sys {

enum class Call { kOpen, kRead, kWrite, kFsync, kRename, kFlock, kClose };

// EINTR is retried by the callers, as the system's own calls need.
int OpenAt(int dirFd, const char* name, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* bytes, size_t n);
ssize_t PRead(int fd, void* bytes, size_t n, off_t offset);
ssize_t Write(int fd, const void* bytes, size_t n);
ssize_t PWrite(int fd, const void* bytes, size_t n, off_t offset);
int Fsync(int fd);
int RenameAt(int fromDir, const char* from, int toDir, const char* to);
int Flock(int fd, int operation);
int Close(int fd);

// Whether the hook makes this call fail now (errno then set): for calls
// made elsewhere on the file layer's behalf (the database library's).
// Always false without the hook.
bool Faulted(Call call);

// While one lives, no call is counted or failed: the error log's own
// append, which is how a test sees the fault reported.
class Uncounted {
public:
    Uncounted();
    ~Uncounted();
    Uncounted(const Uncounted&) = delete;
    Uncounted& operator=(const Uncounted&) = delete;
};

}  // namespace pc::sys
