/*
 * Puts checking wrappers around the system calls of SQLite's unix VFS and registers a copy of that
 * VFS which leaves file names unresolved. CheckedVfs sets this up once and gives the name to open
 * with; CheckedName builds the path that goes with it. From then on the library's opens and
 * closes, and its reads and writes, pass through the wrappers, which ask the fault hook first and
 * then call the saved originals.
 */
#include "userbase/checked_sqlite_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/file_calls.h"

namespace ub {

namespace {

constexpr const char* kVfsName = "postrix-checked";
constexpr const char kProcFd[] = "/proc/self/fd/";

// The library's own calls, kept to call through.
struct Originals {
    // Null until Replace has saved the library's pointer. A wrapper is installed only after that,
    // so it does not meet a null here.
    int (*open)(const char*, int, int) = nullptr;
    int (*close)(int) = nullptr;
    ssize_t (*read)(int, void*, size_t) = nullptr;
    ssize_t (*write)(int, const void*, size_t) = nullptr;
    ssize_t (*pread)(int, void*, size_t, off_t) = nullptr;
    ssize_t (*pwrite)(int, const void*, size_t, off_t) = nullptr;
    ssize_t (*pread64)(int, void*, size_t, off_t) = nullptr;
    ssize_t (*pwrite64)(int, const void*, size_t, off_t) = nullptr;
};

Originals& O() {
    static Originals o;
    return o;
}

// The held directory itself ("/proc/self/fd/N", opened to sync it) is a
// link by nature; everything in it is opened without following one.
bool IsHeldDirectory(const char* path) {
    // True for "/proc/self/fd/7", false for "/proc/self/fd/" and for
    // "/proc/self/fd/7/users.sqlite3", where the second slash is no digit.
    if (std::strncmp(path, kProcFd, sizeof kProcFd - 1) != 0) return false;
    const char* n = path + sizeof kProcFd - 1;
    if (*n == '\0') return false;
    for (; *n != '\0'; ++n)
        if (*n < '0' || *n > '9') return false;
    return true;
}

int CheckedOpen(const char* path, int flags, int mode) {
    if (pc::sys::Faulted(pc::sys::Call::kOpen)) return -1;
    // O_NOFOLLOW concerns only the last part of a path: the link "N" in the middle is still
    // followed into the held directory, while a link in the file's own place makes the open fail.
    // On the held directory's own name the flag would refuse the sync.
    if (!IsHeldDirectory(path)) flags |= O_NOFOLLOW;
    return O().open(path, flags | O_CLOEXEC, mode);
}

int CheckedClose(int fd) {
    if (pc::sys::Faulted(pc::sys::Call::kClose)) {
        // A simulated failure still closes the descriptor, which would otherwise leak. The real
        // close may change errno, so the simulated reason is put back after it.
        const int e = errno;
        O().close(fd);
        errno = e;
        return -1;
    }
    return O().close(fd);
}

// In this and the wrappers below, a fault returns -1 without touching the file, as a failed system
// call would. The positioned and 64-bit forms count as the same kRead or kWrite, so a fault
// applies whichever form the library's build uses.
ssize_t CheckedRead(int fd, void* b, size_t n) {
    return pc::sys::Faulted(pc::sys::Call::kRead) ? -1 : O().read(fd, b, n);
}
ssize_t CheckedWrite(int fd, const void* b, size_t n) {
    return pc::sys::Faulted(pc::sys::Call::kWrite) ? -1 : O().write(fd, b, n);
}
ssize_t CheckedPread(int fd, void* b, size_t n, off_t at) {
    return pc::sys::Faulted(pc::sys::Call::kRead) ? -1 : O().pread(fd, b, n, at);
}
ssize_t CheckedPwrite(int fd, const void* b, size_t n, off_t at) {
    return pc::sys::Faulted(pc::sys::Call::kWrite) ? -1 : O().pwrite(fd, b, n, at);
}
ssize_t CheckedPread64(int fd, void* b, size_t n, off_t at) {
    return pc::sys::Faulted(pc::sys::Call::kRead) ? -1 : O().pread64(fd, b, n, at);
}
ssize_t CheckedPwrite64(int fd, const void* b, size_t n, off_t at) {
    return pc::sys::Faulted(pc::sys::Call::kWrite) ? -1 : O().pwrite64(fd, b, n, at);
}

// The name is already the one to open: resolving its links would turn the
// held directory back into a path.
int FullPathname(sqlite3_vfs*, const char* name, int nOut, char* out) {
    const size_t n = std::strlen(name);
    // Only absolute names pass, and the closing NUL needs room too: a name of 20 bytes takes an
    // nOut of at least 21.
    if (name[0] != '/' || n + 1 > static_cast<size_t>(nOut)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, n + 1);
    return SQLITE_OK;
}

template <typename F>
void Replace(sqlite3_vfs* vfs, const char* name, F& original, F replacement) {
    sqlite3_syscall_ptr current = vfs->xGetSystemCall(vfs, name);
    if (current == nullptr) return;  // this build of the library has no such call
    // Saved before the wrapper goes in, since the wrapper calls through it. A second run for the
    // same name would save the wrapper as its own original, and it would then call itself without
    // end.
    original = reinterpret_cast<F>(current);
    vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
}

bool Register() {
    struct stat st {};
    if (::stat("/proc/self/fd", &st) != 0) return false;
    if (sqlite3_initialize() != SQLITE_OK) return false;
    sqlite3_vfs* unix = sqlite3_vfs_find(nullptr);
    // The system call members exist only from version 3 of the VFS structure, so the version is
    // tested before they are read.
    if (unix == nullptr || unix->iVersion < 3 || unix->xSetSystemCall == nullptr) return false;
    Originals& o = O();
    Replace(unix, "open", o.open, CheckedOpen);
    // Without its open replaced, the library would follow links, so this one is required; the
    // other calls may be absent from a build.
    if (o.open == nullptr) return false;
    Replace(unix, "close", o.close, CheckedClose);
    Replace(unix, "read", o.read, CheckedRead);
    Replace(unix, "write", o.write, CheckedWrite);
    Replace(unix, "pread", o.pread, CheckedPread);
    Replace(unix, "pwrite", o.pwrite, CheckedPwrite);
    Replace(unix, "pread64", o.pread64, CheckedPread64);
    Replace(unix, "pwrite64", o.pwrite64, CheckedPwrite64);
    // Static because the library keeps the pointer it is given. The copy still uses the unix VFS's
    // methods, and so the replaced calls.
    static sqlite3_vfs checked = *unix;
    checked.zName = kVfsName;
    checked.pNext = nullptr;
    checked.xFullPathname = FullPathname;
    // The 0 leaves the default VFS as it was; a connection gets this one by naming it.
    return sqlite3_vfs_register(&checked, 0) == SQLITE_OK;
}

}  // namespace

const char* CheckedVfs() {
    // The static makes Register run once, as Replace needs, and a failure is remembered rather
    // than tried again.
    static const bool registered = Register();
    return registered ? kVfsName : nullptr;
}

// With dir 7 and "users.sqlite3" this gives "/proc/self/fd/7/users.sqlite3". The number means
// something only while dir is open, and the library may open the journal or WAL later, so dir has
// to stay open as long as the database.
std::string CheckedName(int dir, const std::string& name) {
    return std::string(kProcFd) + std::to_string(dir) + "/" + name;
}

}  // namespace ub
