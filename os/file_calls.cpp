/*
 * Wraps system calls so that a build with POSTRIX_FAULT_HOOK can make a chosen one fail. Each
 * wrapper first asks Faulted, which reads the plan from the environment on its first use, counts
 * the matching calls in one Plan shared by the process, and sets errno when the call is to fail.
 * The wrapper then returns -1 without making the system call, except Close, which still gives the
 * descriptor back.
 */
#include "os/file_calls.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pc::sys {

namespace {

#ifdef POSTRIX_FAULT_HOOK

struct Plan {
    bool read = false;  // the environment has been looked at
    bool armed = false;
    Call call = Call::kOpen;
    long nth = 0;
    int errnoValue = EIO;
    bool always = false;
    // Calls of the chosen kind so far, those let through included.
    long counted = 0;
    // A depth and not a flag, so Uncounted objects may nest: counting resumes when the last one
    // goes.
    int uncounted = 0;
};

Plan& P() {
    static Plan plan;
    return plan;
}

// The order must match Call: ReadPlan casts an index here to a Call, and Note indexes with one.
// ReadPlan's loop bound is this array's length.
constexpr const char* kNames[] = {"open", "read", "write", "fsync", "rename", "flock", "close"};

int ErrnoNamed(const std::string& name) {
    static constexpr struct {
        const char* name;
        int value;
    } kKnown[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
                  {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EINTR", EINTR},
                  {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"ENOMEM", ENOMEM}, {"EWOULDBLOCK", EWOULDBLOCK},
                  {"EBADF", EBADF}};
    for (const auto& k : kKnown)
        if (name == k.name) return k.value;
    // A name not in the table is taken as a decimal number, so "5" gives errno value 5.
    return std::atoi(name.c_str());
}

void ReadPlan(Plan& p) {
    // Set before the early return, so an unset variable is looked up only once too.
    p.read = true;
    const char* spec = std::getenv("POSTRIX_FAULTS");
    if (spec == nullptr || *spec == '\0') return;
    std::string parts[4];
    size_t n = 0;
    // "write:3:ENOSPC" fills the first three parts and leaves the fourth empty, so always stays
    // false. A fourth colon ends the loop.
    for (const char* c = spec; *c != '\0' && n < 4; ++c) {
        if (*c == ':') {
            ++n;
            continue;
        }
        parts[n] += *c;
    }
    for (size_t i = 0; i < 7; ++i)
        if (parts[0] == kNames[i]) {
            p.call = static_cast<Call>(i);
            p.armed = true;
        }
    p.nth = std::atol(parts[1].c_str());
    if (!parts[2].empty()) p.errnoValue = ErrnoNamed(parts[2]);
    p.always = parts[3] == "always";
    // A missing N converts to 0 and so disarms the plan.
    if (p.nth < 1) p.armed = false;
}

void Note(const Plan& p) {
    const char* note = std::getenv("POSTRIX_FAULT_NOTE");
    if (note == nullptr || *note == '\0') return;
    const std::string line = std::string(kNames[static_cast<int>(p.call)]) + " " + std::to_string(p.counted) + " " +
                             std::to_string(p.errnoValue) + "\n";
    // Opened directly, not through OpenAt, which would enter Faulted again and could count or fail
    // this call.
    const int fd = ::open(note, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t w = ::write(fd, line.data(), line.size());
    ::close(fd);
}

#endif

}  // namespace

bool Faulted([[maybe_unused]] Call call) {
#ifdef POSTRIX_FAULT_HOOK
    Plan& p = P();
    if (!p.read) ReadPlan(p);
    if (!p.armed || p.uncounted > 0 || call != p.call) return false;
    ++p.counted;
    // With nth 3, calls 1 and 2 pass and call 3 fails; call 4 and later pass unless always is set.
    if (p.counted < p.nth || (p.counted > p.nth && !p.always)) return false;
    Note(p);
    // Set after Note, whose own system calls may change errno.
    errno = p.errnoValue;
    return true;
#else
    return false;
#endif
}

Uncounted::Uncounted() {
#ifdef POSTRIX_FAULT_HOOK
    ++P().uncounted;
#endif
}

Uncounted::~Uncounted() {
#ifdef POSTRIX_FAULT_HOOK
    --P().uncounted;
#endif
}

int OpenAt(int dirFd, const char* name, int flags, mode_t mode) {
    if (Faulted(Call::kOpen)) return -1;
    return ::openat(dirFd, name, flags, mode);
}

ssize_t Read(int fd, void* bytes, size_t n) {
    if (Faulted(Call::kRead)) return -1;
    return ::read(fd, bytes, n);
}

// Shares kRead with Read, so the two advance one count; Write and PWrite share kWrite likewise.
ssize_t PRead(int fd, void* bytes, size_t n, off_t offset) {
    if (Faulted(Call::kRead)) return -1;
    return ::pread(fd, bytes, n, offset);
}

ssize_t Write(int fd, const void* bytes, size_t n) {
    if (Faulted(Call::kWrite)) return -1;
    return ::write(fd, bytes, n);
}

ssize_t PWrite(int fd, const void* bytes, size_t n, off_t offset) {
    if (Faulted(Call::kWrite)) return -1;
    return ::pwrite(fd, bytes, n, offset);
}

int Fsync(int fd) {
    if (Faulted(Call::kFsync)) return -1;
    return ::fsync(fd);
}

int RenameAt(int fromDir, const char* from, int toDir, const char* to) {
    if (Faulted(Call::kRename)) return -1;
    return ::renameat(fromDir, from, toDir, to);
}

int Flock(int fd, int operation) {
    if (Faulted(Call::kFlock)) return -1;
    return ::flock(fd, operation);
}

int Close(int fd) {
    if (Faulted(Call::kClose)) {
        // The descriptor is gone all the same, as after a failed close.
        const int e = errno;
        ::close(fd);
        // The real close may have overwritten the planned errno.
        errno = e;
        return -1;
    }
    return ::close(fd);
}

}  // namespace pc::sys
