#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "core/door_error.h"
#include "os/os_state.h"
#include "os/end_trace.h"
#include "os/fd.h"
#include "os/dry_run.h"

namespace pc {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case; the first in
// byte order when several do, so the choice does not depend on the
// directory's internal order. Empty when there is none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return {};
    std::string best;
    while (const dirent* e = ::readdir(d.get())) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (best.empty() || best.compare(e->d_name) > 0) best = e->d_name;
    }
    return best;
}

[[noreturn]] void Fail(int errnoValue, const std::string& path) {
    throw DoorFault{ErrnoToCodeForPath(errnoValue, path), path, std::strerror(errnoValue)};
}

constexpr const char* kNotRegular = "not a regular file";

[[noreturn]] void NotRegular(const std::string& path) {
    throw DoorFault{err::kPathFileAccessError, path, kNotRegular};
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

int OpenResolved(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(errno, path);
    return fd;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Truncates away the last `written` bytes an O_APPEND write put at the end,
// unless another writer has appended after them since.
void TakeBackAppend(int fd, ssize_t written) {
    if (written <= 0) return;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end < written || ::fstat(fd, &st) != 0 || st.st_size != end) return;
    [[maybe_unused]] const int ignored = ::ftruncate(fd, end - written);
}

// Joins a path and one more component.
std::string Joined(const std::string& dir, const std::string& part) {
    if (dir.empty()) return part;
    return dir.back() == '/' ? dir + part : dir + "/" + part;
}

// The link-free path dir names, one level up.
std::string Parent(const std::string& dir) {
    if (dir.empty() || dir == ".." || (dir.size() > 2 && dir.compare(dir.size() - 3, 3, "/..") == 0))
        return Joined(dir, "..");
    if (dir == "/") return dir;
    const size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : dir.substr(0, slash);
}

std::string ReadLink(const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    target.resize(static_cast<size_t>(n));
    return target;
}

// path with every link on the way to it replaced by what it leads to, each
// link read once, so what is checked is what is used. Run as root, a link
// is followed only when root owns it or its owner owns what it leads to:
// another user may make links where the board lets them write, and must not
// steer the door's writes into a file of someone else. refusal receives what
// was refused (and the walk stops there). A part that does not exist ends
// the lookup; the rest is kept as given.
std::string Follow(const std::string& path, int& hops, std::string& refusal) {
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    bool missing = false;
    size_t pos = 0;
    while (pos <= path.size() && refusal.empty()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." && !missing) {
            done = Parent(done);
            continue;
        }
        const std::string next = Joined(done, part);
        done = next;
        struct stat link;
        if (missing) continue;
        if (::lstat(next.c_str(), &link) != 0) {
            missing = true;
            continue;
        }
        if (!S_ISLNK(link.st_mode)) continue;
        const std::string target = ++hops > 40 ? std::string() : ReadLink(next);
        if (target.empty()) {
            missing = true;  // a loop, or the link just went: the system's own lookup reports it
            continue;
        }
        const std::string led = Follow(target[0] == '/' ? target : Joined(Parent(next), target), hops, refusal);
        if (!refusal.empty()) break;
        struct stat to;
        const bool leads = ::stat(led.c_str(), &to) == 0;
        if (::geteuid() == 0 && link.st_uid != 0 && (!leads || to.st_uid != link.st_uid)) {
            refusal = "link " + Quoted(next) + " of user " + std::to_string(link.st_uid) +
                      (leads ? " leads to a file of user " + std::to_string(to.st_uid) : " leads to no file") +
                      ": not followed";
            break;
        }
        done = led;
    }
    return done.empty() ? "." : done;
}

// path with its links followed (Follow); a link the door does not follow
// fails with 70 and leaves a trace.
std::string Followed(const std::string& path) {
    int hops = 0;
    std::string refusal;
    std::string p = Follow(path, hops, refusal);
    if (refusal.empty()) return p;
    // The trace goes to the error log, which may be the refused link itself.
    static bool tracing = false;
    if (tracing) {
        SyslogEnd(refusal);
    } else {
        tracing = true;
        TraceEnd(refusal);
        tracing = false;
    }
    throw DoorFault{err::kPermissionDenied, path, refusal, true};
}

// How a replacement of the file p names its new file: in p's directory
// (dir is empty or ends in '/'), "." + p's name + "." and six characters.
struct ReplacementName {
    std::string dir;
    std::string prefix;
};

ReplacementName ReplacementNameFor(const std::string& p) {
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return {std::string(), "." + p + "."};
    return {p.substr(0, slash + 1), "." + p.substr(slash + 1) + "."};
}

// Opens a record file (p with its links followed) for writing in place; anything but a regular file is
// refused before a byte goes to it (O_NONBLOCK: a FIFO must not hang the open).
int OpenRecordForWriting(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) NotRegular(p);
    // Read too: the record is looked at before it is written.
    const int fd = OpenResolved(p, O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        NotRegular(p);
    }
    return fd;
}

}  // namespace

// pwrite of all of bytes at offset; false with errno set on failure.
bool WriteAllAt(int fd, int64_t offset, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

namespace {

// path in the configured spelling where it is the drop file or lies in the
// drop file's directory; otherwise path itself.
std::string InConfiguredSpelling(const std::string& path) {
    const std::string& upperCased = Os().dropPathUpperCased;
    const std::string& configured = Os().dropPathConfigured;
    if (upperCased.empty()) return path;
    if (path == upperCased) return configured;
    const size_t slash = upperCased.find_last_of('/');
    if (slash == std::string::npos) return path;
    const size_t dirLength = slash + 1;
    if (path.compare(0, dirLength, upperCased, 0, dirLength) != 0) return path;
    return configured.substr(0, dirLength) + path.substr(dirLength);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string PathInDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/' || directory.back() == '\\') return directory + name;
    return directory + "/" + name;
}

bool HasControlByte(std::string_view path) {
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) return true;
    }
    return false;
}

void PreferConfiguredSpelling(const std::string& upperCased, const std::string& asConfigured) {
    // Both come from one line by the same edits; anything else is no spelling of it.
    const bool same = upperCased.size() == asConfigured.size() &&
                      ::strncasecmp(upperCased.c_str(), asConfigured.c_str(), upperCased.size()) == 0;
    Os().dropPathUpperCased = same ? upperCased : std::string();
    Os().dropPathConfigured = same ? asConfigured : std::string();
}

std::string AsConfigured(const std::string& path) { return InConfiguredSpelling(path); }

int OpenRegularForReading(const std::string& path) {
    // Looked at before it is opened: opening a device can act on it.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) Fail(errno, path);
    if (!S_ISREG(st.st_mode)) NotRegular(path);
    Fd fd(OpenResolved(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    // It may have been swapped for something else in between.
    if (::fstat(fd.get(), &st) != 0) Fail(errno, path);
    if (!S_ISREG(st.st_mode)) NotRegular(path);
    const int raw = fd.get();
    fd.Release();
    return raw;
}

std::string ResolvePath(const std::string& given) {
    if (HasControlByte(given)) throw DoorFault{err::kBadFileName, InConfiguredSpelling(given), "a control byte in the name"};
    const std::string path = InConfiguredSpelling(given);
    if (path.empty()) return path;
    std::string out;
    size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool resolving = true;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        if (resolving && !part.empty() && part != "." && part != "..") {
            const std::string here = out + part;
            if (!Exists(here)) {
                const std::string found = FindIgnoringCase(out, part);
                if (found.empty()) {
                    resolving = false;  // nothing below a missing entry can be looked up
                } else {
                    part = found;
                }
            }
        }
        out += part;
        if (end == path.size()) break;
        out += '/';
        pos = end + 1;
    }
    return out;
}

int16_t ErrnoToCode(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return err::kFileNotFound;
        case ENOTDIR:
            return err::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return err::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return err::kDiskFull;
        case EIO:
        case ENXIO:
        case ENODEV:
            return err::kDeviceIoError;
        default:
            return err::kPathFileAccessError;
    }
}

int16_t ErrnoToCodeForPath(int errnoValue, const std::string& path) {
    if (errnoValue == ENOENT) {
        struct stat st;
        const std::string dir = DirectoryOf(path);
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err::kPathNotFound;
    }
    return ErrnoToCode(errnoValue);
}

std::string ReadWholeFile(const std::string& path) {
    const std::string p = ResolvePath(path);
    Fd fd(OpenRegularForReading(p));
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, p);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

void AppendLine(const std::string& path, std::string_view bytes) {
    const std::string p = ResolvePath(path);
    if (DryRun* run = DryRunInForce()) return run->writes.push_back({CapturedWrite::kAppend, p, 0, std::string(bytes)});
    Fd fd(OpenResolved(Followed(p), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666));
    // One write() keeps lines from several nodes apart.
    ssize_t n;
    do {
        n = ::write(fd.get(), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) Fail(errno, p);
    if (static_cast<size_t>(n) < bytes.size()) {
        // Disk full or the file-size limit: a fragment left in place would
        // have the next line glued to it, so the part written is taken back.
        TakeBackAppend(fd.get(), n);
        throw DoorFault{err::kDiskFull, p, "the file took only part of the line"};
    }
    if (fd.Close() != 0) Fail(errno, p);
}

namespace {

// p (resolved) becomes the file a replacement of it writes: p itself or
// where a link there leads; old receives its status. False when there is
// no file yet. Throws what the replacement would end with before it writes.
bool ReplaceableTarget(std::string& p, struct stat& old) {
    const bool viaLink = ::lstat(p.c_str(), &old) == 0 && S_ISLNK(old.st_mode);
    p = Followed(p);
    const bool hadOld = ::lstat(p.c_str(), &old) == 0;
    // A link that leads nowhere names no file of the board's to replace.
    if (!hadOld && viaLink) Fail(errno, p);
    if (hadOld) {
        // A device, FIFO, socket or directory where the board's file should
        // be is not the board's file: replacing it could destroy a system file.
        if (!S_ISREG(old.st_mode)) NotRegular(p);
        // A writable directory must not let the door replace a file it may
        // not write itself.
        if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno, p);
    }
    return hadOld;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view contents) {
    std::string p = ResolvePath(path);
    if (DryRun* run = DryRunInForce()) {
        run->writes.push_back({CapturedWrite::kReplace, p, 0, std::string(contents)});
        return true;
    }
    struct stat old;
    const bool hadOld = ReplaceableTarget(p, old);

    const ReplacementName name = ReplacementNameFor(p);
    std::string temp = name.dir + name.prefix + "XXXXXX";
    const int raw = ::mkostemp(temp.data(), O_CLOEXEC);
    if (raw < 0) Fail(errno, p);
    Fd fd(raw);

    auto abandon = [&](int e) {
        ::unlink(temp.c_str());
        Fail(e, p);
    };
    bool ownerKept = true;
    if (hadOld) {
        // A door run as root must not hand the board a file it can no longer
        // write. Set before the mode: a change of owner clears set-id bits.
        struct stat fresh;
        if (::fstat(fd.get(), &fresh) == 0 && (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid))
            ownerKept = ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
    }
    const mode_t mode = hadOld ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd.get(), mode) != 0) abandon(errno);
    if (!WriteAll(fd.get(), contents)) abandon(errno);
    if (::fsync(fd.get()) != 0) abandon(errno);
    if (fd.Close() != 0) abandon(errno);
    if (::rename(temp.c_str(), p.c_str()) != 0) abandon(errno);

    // Make the rename itself durable. The new contents are in place by now,
    // so a directory that cannot be synced is not a failed write-back.
    const int dirFd = ::open(name.dir.empty() ? "." : name.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return ownerKept;
}

void CheckReplaceable(const std::string& path) {
    std::string p = ResolvePath(path);
    struct stat old;
    ReplaceableTarget(p, old);
    // The new file is made beside it and renamed over it.
    const ReplacementName name = ReplacementNameFor(p);
    const std::string dir = name.dir.empty() ? "." : name.dir;
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int e = errno;
        throw DoorFault{ErrnoToCodeForPath(e, p), p, std::string(std::strerror(e)) + " (its directory " + dir + ")"};
    }
}

void CheckWritableInPlace(const std::string& path) {
    // Opened as the writer opens it, and closed again unwritten.
    Fd fd(OpenRecordForWriting(ResolvePath(path)));
}

void RemoveStaleReplacements(const std::string& path) {
    if (DryRunInForce()) return;  // a dry run removes nothing either
    // Only beside the drop file itself, never where a link there leads:
    // that directory may be anyone's, with files of the same shape in it.
    const std::string p = ResolvePath(path);
    struct stat st;
    const ReplacementName temps = ReplacementNameFor(p);
    const std::string& prefix = temps.prefix;
    std::unique_ptr<DIR, DirCloser> d(::opendir(temps.dir.empty() ? "." : temps.dir.c_str()));
    if (!d) return;
    const time_t cutoff = ::time(nullptr) - 60;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view suffix = name.substr(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        if (::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only the door's own kind of leftover: a plain file of the door's
        // user, not written to for a minute.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime > cutoff) continue;
        ::unlinkat(::dirfd(d.get()), e->d_name, 0);
    }
}

std::string LinkNotFollowed(const std::string& path) {
    std::string refusal;
    PathThroughLinks(ResolvePath(path), refusal);
    return refusal;
}

std::string PathThroughLinks(const std::string& path, std::string& refusal) {
    int hops = 0;
    refusal.clear();
    return Follow(path, hops, refusal);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(ResolvePath(a).c_str(), &sa) != 0 || ::stat(ResolvePath(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ReadAt(const std::string& path, int64_t offset, size_t n) {
    const std::string p = ResolvePath(path);
    Fd fd(OpenRegularForReading(p));
    std::string data(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd.get(), data.data() + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            Fail(errno, p);
        }
        if (r == 0) throw DoorFault{err::kInputPastEnd, p, "shorter than the record"};
        got += static_cast<size_t>(r);
    }
    return data;
}

namespace {

// Whether the record read as before at offset is still there: wholly inside
// the file, its name field holding what was read.
bool StillThere(int fd, int64_t offset, std::string_view before, Extent name) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < offset + static_cast<int64_t>(before.size())) return false;
    std::string now(name.width, '\0');
    ssize_t got;
    do {
        got = ::pread(fd, now.data(), now.size(), static_cast<off_t>(offset + static_cast<int64_t>(name.offset)));
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(now.size()) && now == before.substr(name.offset, name.width);
}

}  // namespace

bool WriteChangedFields(const std::string& path, int64_t offset, std::string_view before,
                        std::string_view after, std::span<const Extent> fields, Extent name) {
    const std::string p = ResolvePath(path);
    DryRun* run = DryRunInForce();
    std::optional<Fd> fd;
    if (!run) {
        fd.emplace(OpenRecordForWriting(Followed(p)));
        if (!StillThere(fd->get(), offset, before, name)) return false;
    }
    for (const Extent& f : fields) {
        const std::string_view value = after.substr(f.offset, f.width);
        if (value == before.substr(f.offset, f.width)) continue;
        const int64_t at = offset + static_cast<int64_t>(f.offset);
        if (run) {
            run->writes.push_back({CapturedWrite::kWriteAt, p, at, std::string(value)});
        } else if (!WriteAllAt(fd->get(), at, value)) {
            Fail(errno, p);
        }
    }
    if (fd && fd->Close() != 0) Fail(errno, p);
    return true;
}

int64_t FileSize(const std::string& path) {
    const std::string p = ResolvePath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) Fail(errno, p);
    return static_cast<int64_t>(st.st_size);
}

}  // namespace pc
