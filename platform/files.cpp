#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "framework/door_error.h"
#include "platform/write_capture.h"

namespace pc {

namespace {

// A descriptor closed at the end of its scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the close's own failure (a deferred write
    // error on some file systems shows up only here).
    int Close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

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

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

[[noreturn]] void Fail(int errnoValue, const std::string& path) {
    throw DoorFault{ErrnoToCodeForPath(errnoValue, path)};
}

// Writes all of bytes, resuming after short writes and interruptions.
// Returns false with errno set on failure.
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

int OpenResolved(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(errno, path);
    return fd;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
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
    Fd fd(OpenResolved(p, O_RDONLY));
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

std::vector<std::string> SplitLines(std::string_view text) {
    if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

void AppendLine(const std::string& path, std::string_view bytes) {
    const std::string p = ResolvePath(path);
    if (auto* capture = WriteCapture()) return capture->push_back({CapturedWrite::kAppend, p, 0, std::string(bytes)});
    Fd fd(OpenResolved(p, O_WRONLY | O_APPEND | O_CREAT, 0644));
    // One write() keeps lines from several nodes apart; the loop only runs
    // again when the file system took part of it (then it is failing anyway).
    if (!WriteAll(fd.get(), bytes)) Fail(errno, p);
    if (fd.Close() != 0) Fail(errno, p);
}

void ReplaceFile(const std::string& path, std::string_view contents) {
    std::string p = ResolvePath(path);
    if (auto* capture = WriteCapture()) return capture->push_back({CapturedWrite::kReplace, p, 0, std::string(contents)});
    struct stat old;
    const bool hadOld = ::lstat(p.c_str(), &old) == 0;
    if (hadOld && S_ISLNK(old.st_mode)) {
        // Replace the file the board reads, not the link that points to it.
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
        if (!real) Fail(errno, p);
        p = real.get();
        if (::stat(p.c_str(), &old) != 0) Fail(errno, p);
    }

    const size_t slash = p.find_last_of('/');
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    const std::string dirPrefix = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string temp = dirPrefix + "." + base + ".XXXXXX";
    const int raw = ::mkostemp(temp.data(), O_CLOEXEC);
    if (raw < 0) Fail(errno, p);
    Fd fd(raw);

    auto abandon = [&](int e) {
        ::unlink(temp.c_str());
        Fail(e, p);
    };
    const mode_t mode = hadOld ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) abandon(errno);
    if (hadOld) {
        // A door run as root must not hand the board a file it can no longer
        // write. Best effort: some file systems have no owners to set, and
        // the contents and permission bits are what the board relies on.
        struct stat fresh;
        if (::fstat(fd.get(), &fresh) == 0 && (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid)) {
            [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
        }
    }
    if (!WriteAll(fd.get(), contents)) abandon(errno);
    if (::fsync(fd.get()) != 0) abandon(errno);
    if (fd.Close() != 0) abandon(errno);
    if (::rename(temp.c_str(), p.c_str()) != 0) abandon(errno);

    // Make the rename itself durable. The new contents are in place by now,
    // so a directory that cannot be synced is not a failed write-back.
    const int dirFd = ::open(dirPrefix.empty() ? "." : dirPrefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string ReadAt(const std::string& path, int64_t offset, size_t n) {
    const std::string p = ResolvePath(path);
    Fd fd(OpenResolved(p, O_RDONLY));
    std::string data(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd.get(), data.data() + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            Fail(errno, p);
        }
        if (r == 0) throw DoorFault{err::kInputPastEnd};
        got += static_cast<size_t>(r);
    }
    return data;
}

void WriteAt(const std::string& path, int64_t offset, std::string_view bytes) {
    const std::string p = ResolvePath(path);
    if (auto* capture = WriteCapture()) return capture->push_back({CapturedWrite::kWriteAt, p, offset, std::string(bytes)});
    Fd fd(OpenResolved(p, O_WRONLY));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            Fail(errno, p);
        }
        if (w == 0) Fail(ENOSPC, p);
        done += static_cast<size_t>(w);
    }
    if (fd.Close() != 0) Fail(errno, p);
}

int64_t FileSize(const std::string& path) {
    const std::string p = ResolvePath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) Fail(errno, p);
    return static_cast<int64_t>(st.st_size);
}

}  // namespace pc
