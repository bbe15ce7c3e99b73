/*
 * Resolves a path one component at a time with O_PATH descriptors and yields the final directory,
 * the entry's name in it and the link-free path. Descend walks the components and passes a link it
 * must follow to FollowLink, which walks the target through Descend again and then compares
 * owners. One Walk is shared by the whole recursion, so the link count and a refusal carry over
 * from nested targets. Callers test the refusal before they look at errno.
 */
#include "os/checked_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/door_error.h"
#include "os/end_trace.h"
#include "os/file_calls.h"
#include "os/files.h"

namespace pc {

namespace {

constexpr int kMaxLinks = 40;

std::string Joined(const std::string& dir, const std::string& part) {
    if (dir.empty() || dir == ".") return part;
    return dir.back() == '/' ? dir + part : dir + "/" + part;
}

// The link-free path dir names, one level up.
std::string Parent(const std::string& dir) {
    if (dir.empty() || dir == ".") return "..";
    // A path that ends in ".." can only grow: the parent of "../.." is "../../..", where cutting
    // at the slash would lead back down. Otherwise "a/b" gives "a", "a" gives "." and "/etc" gives
    // "/".
    if (dir == ".." || (dir.size() > 2 && dir.compare(dir.size() - 3, 3, "/..") == 0)) return Joined(dir, "..");
    if (dir == "/") return dir;
    const size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

// O_PATH with O_NOFOLLOW opens a link as itself, so it can be examined; with O_DIRECTORY in extra
// a link fails to open.
int OpenPath(int dir, const char* name, int extra = 0) {
    int fd;
    do {
        fd = sys::OpenAt(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | extra);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

struct Walk {
    int links = 0;
    bool asRoot = ::geteuid() == 0;
    std::string refusal;
};

bool Descend(Walk& w, Fd start, std::string startPath, const std::string& path, bool followEnd, CheckedPath& out);

// A link met at `at` (held as linkFd, its status st) in the directory cur:
// what it leads to, walked from where it sits, judged by the rule. The
// target's directory and name go to led.
bool FollowLink(Walk& w, int cur, const std::string& curPath, const std::string& at, int linkFd,
                const struct stat& st, CheckedPath& led) {
    // Counted over the whole walk, so links that point at each other stop the recursion at the
    // 41st.
    if (++w.links > kMaxLinks) {
        errno = ELOOP;
        return false;
    }
    std::string target(PATH_MAX, '\0');
    // Read from the link's own descriptor: what is judged is what is used.
    const ssize_t n = ::readlinkat(linkFd, "", target.data(), target.size());
    if (n <= 0) {
        if (n == 0) errno = ENOENT;
        return false;
    }
    target.resize(static_cast<size_t>(n));
    Fd from;
    std::string fromPath;
    if (target[0] == '/') {
        from.Reset(OpenPath(AT_FDCWD, "/", O_DIRECTORY));
        fromPath = "/";
    } else {
        from.Reset(OpenPath(cur, ".", O_DIRECTORY));
        fromPath = curPath;
    }
    if (!from) return false;
    // followEnd is true here, so a chain of links is resolved to its last target, and the deeper
    // links are judged before this one.
    if (!Descend(w, std::move(from), fromPath, target, true, led)) {
        // A target that cannot be reached is judged as one that is not there.
        if (!w.refusal.empty()) return false;
        led = CheckedPath{};
    }
    struct stat to {};
    const bool leads = led.dir && ::fstatat(led.dir.get(), led.name.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0;
    // Under root, a link of user 1000 passes when its target is also user 1000's, and is refused
    // when the target is root's or missing. Root's own links skip the test, as do runs without
    // root.
    if (w.asRoot && st.st_uid != 0 && (!leads || to.st_uid != st.st_uid)) {
        w.refusal = "link " + Quoted(at) + " of user " + std::to_string(st.st_uid) +
                    (leads ? " leads to a file of user " + std::to_string(to.st_uid) : " leads to no file") +
                    ": not followed";
        return false;
    }
    // A missing name in a directory that was reached leaves led.dir set and succeeds, so an
    // allowed link can still name a new file.
    if (!led.dir) {
        // Not there (a root-owned or own link to nothing): the open reports it.
        errno = ENOENT;
        return false;
    }
    return true;
}

bool Descend(Walk& w, Fd cur, std::string curPath, const std::string& path, bool followEnd, CheckedPath& out) {
    // The components, the last one apart.
    size_t pos = 0;
    std::string last = ".";
    bool lastFollows = followEnd;
    // The <= gives an empty path one pass, which leaves last as "." and so names the start
    // directory.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        // Is there a further component after this one?
        size_t next = pos;
        while (next < path.size() && path[next] == '/') ++next;
        bool more = next < path.size();
        if (more) {
            // "a/." and "a/./" end in a; only a real component counts as more.
            std::string rest = path.substr(next);
            // For "link/./" rest is "./", so more turns false and link becomes the last component,
            // followed even when followEnd is false.
            bool onlyDots = true;
            size_t p = 0;
            while (p <= rest.size()) {
                size_t e = rest.find('/', p);
                if (e == std::string::npos) e = rest.size();
                const std::string r = rest.substr(p, e - p);
                if (!r.empty() && r != ".") onlyDots = false;
                p = e + 1;
            }
            more = !onlyDots;
            if (onlyDots) lastFollows = true;  // "link/." names what the link leads to
        }
        if (part.empty() || part == ".") {
            if (!more) break;
            continue;
        }
        if (!more && part != "..") {
            last = part;
            break;
        }
        if (part == "..") {
            // Opened from the descriptor, so after a link ".." is the parent of the directory it
            // led to, not of the one holding the link.
            Fd up(OpenPath(cur.get(), "..", O_DIRECTORY));
            if (!up) return false;
            cur = std::move(up);
            curPath = Parent(curPath);
            if (!more) break;
            continue;
        }
        const std::string at = Joined(curPath, part);
        Fd fd(OpenPath(cur.get(), part.c_str()));
        if (!fd) return false;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            CheckedPath led;
            if (!FollowLink(w, cur.get(), curPath, at, fd.get(), st, led)) return false;
            // A directory on the way: what the link leads to, opened as one.
            Fd dir(OpenPath(led.dir.get(), led.name.c_str(), O_DIRECTORY));
            if (!dir) return false;
            cur = std::move(dir);
            curPath = led.path;
            continue;
        }
        // O_PATH opens a plain file as well, so the type must be tested before the walk goes on.
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        cur = std::move(fd);
        curPath = at;
    }
    out.viaLink = false;
    if (last != ".") {
        const std::string at = Joined(curPath, last);
        struct stat st {};
        // A missing entry fails this look and is kept as a new name. A link is opened and its type
        // read again, because the entry may have been replaced in between.
        if (lastFollows && ::fstatat(cur.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            Fd fd(OpenPath(cur.get(), last.c_str()));
            if (!fd || ::fstat(fd.get(), &st) != 0) return false;
            if (S_ISLNK(st.st_mode)) {
                if (!FollowLink(w, cur.get(), curPath, at, fd.get(), st, out)) return false;
                out.viaLink = true;
                return true;
            }
        }
        out.dir = std::move(cur);
        out.name = last;
        out.path = at;
        return true;
    }
    out.dir = std::move(cur);
    out.name = ".";
    out.path = curPath.empty() ? "." : curPath;
    return true;
}

}  // namespace

bool WalkPathIn(int dir, const std::string& dirPath, const std::string& name, bool followEnd, CheckedPath& out,
                std::string& refusal) {
    refusal.clear();
    Walk w;
    Fd start;
    std::string startPath = dirPath;
    // An absolute name ignores dir and dirPath. Otherwise dir is opened again through ".", so the
    // walk owns its descriptor and the caller keeps theirs.
    if (!name.empty() && name[0] == '/') {
        start.Reset(OpenPath(AT_FDCWD, "/", O_DIRECTORY));
        startPath = "/";
    } else {
        start.Reset(OpenPath(dir, ".", O_DIRECTORY));
    }
    if (!start) return false;
    const bool ok = Descend(w, std::move(start), startPath, name, followEnd, out);
    refusal = w.refusal;
    return ok;
}

bool WalkPath(const std::string& path, bool followEnd, CheckedPath& out, std::string& refusal) {
    return WalkPathIn(AT_FDCWD, "", path, followEnd, out, refusal);
}

void RefuseLink(const std::string& path, const std::string& refusal) {
    // The trace goes to the error log, which may be the refused link itself.
    static bool tracing = false;
    // A refusal raised while TraceEnd is still running goes to the system log alone, so the two
    // cannot call each other without end.
    if (tracing) {
        SyslogEnd(refusal);
    } else {
        tracing = true;
        TraceEnd(refusal);
        tracing = false;
    }
    throw DoorFault{err::kPermissionDenied, path, refusal, true};
}

CheckedPath CheckedPathTo(const std::string& path, bool followEnd) {
    CheckedPath out;
    std::string refusal;
    if (WalkPath(path, followEnd, out, refusal)) return out;
    if (!refusal.empty()) RefuseLink(path, refusal);
    // Saved first, since building the fault calls functions that may change errno.
    const int e = errno;
    throw DoorFault{ErrnoToCodeForPath(e, path), path, std::strerror(e)};
}

CheckedPath CheckedPathIn(int dir, const std::string& dirPath, const std::string& name) {
    CheckedPath out;
    std::string refusal;
    if (WalkPathIn(dir, dirPath, name, true, out, refusal)) return out;
    const std::string path = Joined(dirPath, name);
    if (!refusal.empty()) RefuseLink(path, refusal);
    const int e = errno;
    throw DoorFault{ErrnoToCodeForPath(e, path), path, std::strerror(e)};
}

}  // namespace pc
