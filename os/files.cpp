#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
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
#include "os/checked_path.h"
#include "os/fd.h"
#include "os/file_calls.h"
#include "os/dry_run.h"

namespace pc {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case; the first in
// byte order when several do, so the choice does not depend on the
// directory's internal order. Empty when there is none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
    const Dir d(::opendir(dir.empty() ? "." : dir.c_str()));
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
        const ssize_t n = sys::Write(fd, bytes.data(), bytes.size());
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

// Opens the entry the walk ended at; throws the mapped code for shown.
Fd OpenIn(const CheckedPath& at, int flags, const std::string& shown, mode_t mode = 0) {
    int fd;
    do {
        fd = sys::OpenAt(at.dir.get(), at.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(errno, shown);
    return Fd(fd);
}

// A regular file at the end of the walk, opened without blocking; anything
// else is refused before it is opened (opening a device can act on it) and
// again after (it may have been swapped in between).
Fd OpenRegularIn(const CheckedPath& at, int flags, const std::string& shown) {
    struct stat st;
    if (::fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(errno, shown);
    if (!S_ISREG(st.st_mode)) NotRegular(shown);
    Fd fd = OpenIn(at, flags | O_NONBLOCK | O_NOCTTY, shown);
    if (::fstat(fd.get(), &st) != 0) Fail(errno, shown);
    if (!S_ISREG(st.st_mode)) NotRegular(shown);
    return fd;
}

// The new file of a replacement: "." + the name + "." and six letters or
// digits, made in the directory the walk ended in.
constexpr size_t kSuffixLength = 6;

Fd MakeReplacement(const CheckedPath& at, std::string& tempName, const std::string& shown) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kSuffixLength] = {};
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            const auto t = static_cast<unsigned long>(::clock()) ^ static_cast<unsigned long>(::getpid()) ^
                           static_cast<unsigned long>(attempt) * 2654435761u;
            for (size_t i = 0; i < kSuffixLength; ++i) random[i] = static_cast<unsigned char>(t >> (i * 5));
        }
        tempName = "." + at.name + ".";
        for (const unsigned char r : random) tempName += kLetters[r % (sizeof kLetters - 1)];
        int fd;
        do {
            fd = sys::OpenAt(at.dir.get(), tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return Fd(fd);
        if (errno != EEXIST) Fail(errno, shown);
    }
    Fail(EEXIST, shown);
}

// The walk's directory opened for reading (a listing, a sync): the O_PATH
// descriptor reopened through itself, never the path again.
Fd Readable(int dir, const char* name) {
    int fd;
    do {
        fd = sys::OpenAt(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

}  // namespace

// pwrite of all of bytes at offset; false with errno set on failure.
bool WriteAllAt(int fd, int64_t offset, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = sys::PWrite(fd, bytes.data() + done, bytes.size() - done,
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

Fd OpenRegularForReading(const std::string& path) {
    return OpenRegularIn(CheckedPathTo(path), O_RDONLY, path);
}

Fd OpenForWritingInPlace(const std::string& path) {
    const CheckedPath at = CheckedPathTo(path);
    // Read too: the record is looked at before it is written.
    return OpenRegularIn(at, O_RDWR, at.path);
}

Fd OpenDirectory(const std::string& path, std::string& walked) {
    const CheckedPath at = CheckedPathTo(ResolvePath(path));
    Fd fd = Readable(at.dir.get(), at.name.c_str());
    if (!fd) Fail(errno, at.path);
    walked = at.path;
    return fd;
}

Fd OpenRegularInDirectory(int dir, const std::string& dirPath, const std::string& name) {
    const CheckedPath at = CheckedPathIn(dir, dirPath, name);
    return OpenRegularIn(at, O_RDONLY, at.path);
}

ssize_t ReadAllAt(int fd, int64_t offset, void* bytes, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = sys::PRead(fd, static_cast<char*>(bytes) + got, n - got,
                                     static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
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

std::string ReadWholeFile(const std::string& path, size_t limit) {
    const std::string p = ResolvePath(path);
    Fd fd(OpenRegularForReading(p));
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = sys::Read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, p);
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > limit - data.size())
            throw DoorFault{err::kPathFileAccessError, p, "larger than " + std::to_string(limit) + " bytes"};
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

void AppendLine(const std::string& path, std::string_view bytes) {
    const std::string p = ResolvePath(path);
    if (DryRun* run = DryRunInForce()) return run->writes.push_back({CapturedWrite::kAppend, p, 0, std::string(bytes)});
    const CheckedPath at = CheckedPathTo(p);
    Fd fd = OpenIn(at, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK, at.path, 0666);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) Fail(errno, p);
    if (!S_ISREG(st.st_mode)) NotRegular(p);
    // One write() keeps lines from several nodes apart.
    ssize_t n;
    do {
        n = sys::Write(fd.get(), bytes.data(), bytes.size());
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
bool ReplaceableTarget(const CheckedPath& at, struct stat& old) {
    const bool hadOld = ::fstatat(at.dir.get(), at.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A link that leads nowhere names no file of the board's to replace.
    if (!hadOld && at.viaLink) Fail(errno, at.path);
    if (hadOld) {
        // A device, FIFO, socket or directory where the board's file should
        // be is not the board's file: replacing it could destroy a system file.
        if (!S_ISREG(old.st_mode)) NotRegular(at.path);
        // A writable directory must not let the door replace a file it may
        // not write itself.
        if (::faccessat(at.dir.get(), at.name.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno, at.path);
    }
    return hadOld;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view contents) {
    const std::string given = ResolvePath(path);
    if (DryRun* run = DryRunInForce()) {
        run->writes.push_back({CapturedWrite::kReplace, given, 0, std::string(contents)});
        return true;
    }
    const CheckedPath at = CheckedPathTo(given);
    const std::string& p = at.path;
    struct stat old;
    const bool hadOld = ReplaceableTarget(at, old);

    std::string temp;
    Fd fd = MakeReplacement(at, temp, p);
    auto abandon = [&](int e) {
        ::unlinkat(at.dir.get(), temp.c_str(), 0);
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
    if (sys::Fsync(fd.get()) != 0) abandon(errno);
    if (fd.Close() != 0) abandon(errno);
    if (sys::RenameAt(at.dir.get(), temp.c_str(), at.dir.get(), at.name.c_str()) != 0) abandon(errno);

    // Make the rename itself durable. The new contents are in place by now,
    // so a directory that cannot be synced is not a failed write-back.
    if (Fd dir = Readable(at.dir.get(), "."); dir) sys::Fsync(dir.get());
    return ownerKept;
}

void CheckReplaceable(const std::string& path) {
    const CheckedPath at = CheckedPathTo(ResolvePath(path));
    struct stat old;
    ReplaceableTarget(at, old);
    // The new file is made beside it and renamed over it.
    if (::faccessat(at.dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int e = errno;
        throw DoorFault{ErrnoToCodeForPath(e, at.path), at.path,
                        std::string(std::strerror(e)) + " (its directory " + DirectoryOf(at.path) + ")"};
    }
}

void CheckWritableInPlace(const std::string& path) {
    // Opened as the writer opens it, and closed again unwritten.
    Fd fd = OpenForWritingInPlace(ResolvePath(path));
}

void RemoveStaleReplacements(const std::string& path) {
    if (DryRunInForce()) return;  // a dry run removes nothing either
    // Only beside the drop file itself, never where a link at path leads:
    // that directory may be anyone's, with files of the same shape in it.
    const std::string p = ResolvePath(path);
    CheckedPath at;
    std::string refusal;
    if (!WalkPath(p, false, at, refusal)) return;
    const std::string prefix = "." + at.name + ".";
    const Dir d = DirFrom(Readable(at.dir.get(), "."));
    if (!d) return;
    struct stat st;
    const time_t cutoff = ::time(nullptr) - 60;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix) continue;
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
    CheckedPath at;
    std::string refusal;
    WalkPath(ResolvePath(path), true, at, refusal);
    return refusal;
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
    const ssize_t got = ReadAllAt(fd.get(), offset, data.data(), n);
    if (got < 0) Fail(errno, p);
    if (static_cast<size_t>(got) < n) throw DoorFault{err::kInputPastEnd, p, "shorter than the record"};
    return data;
}

namespace {

// Whether the record read as before at offset is still there: wholly inside
// the file, its name field holding what was read.
// A read that fails is the read's error (for path), not a record gone.
bool StillThere(int fd, int64_t offset, std::string_view before, Extent name, const std::string& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0) Fail(errno, path);
    if (st.st_size < offset + static_cast<int64_t>(before.size())) return false;
    std::string now(name.width, '\0');
    const ssize_t got = ReadAllAt(fd, offset + static_cast<int64_t>(name.offset), now.data(), now.size());
    if (got < 0) Fail(errno, path);
    return got == static_cast<ssize_t>(now.size()) && now == before.substr(name.offset, name.width);
}

}  // namespace

bool WriteChangedFields(const std::string& path, int64_t offset, std::string_view before,
                        std::string_view after, std::span<const Extent> fields, Extent name) {
    const std::string p = ResolvePath(path);
    DryRun* run = DryRunInForce();
    std::optional<Fd> fd;
    if (!run) {
        fd.emplace(OpenForWritingInPlace(p));
        if (!StillThere(fd->get(), offset, before, name, p)) return false;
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
    const CheckedPath at = CheckedPathTo(p);
    struct stat st;
    if (::fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(errno, p);
    return static_cast<int64_t>(st.st_size);
}

}  // namespace pc
