#include "watch/watch_directory.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/fd.h"
#include "os/socket_address.h"
#include "watch/watch_accounts.h"

namespace pc {

namespace {

constexpr const char* kTmp = "/tmp";

// Numeric: a static door cannot look names up.
std::string TmpName(uid_t uid) { return "postrix-" + std::to_string(uid); }

std::string RuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime == nullptr || runtime[0] == '\0' || stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return std::string(runtime) + "/postrix";
}

// Why a directory is not one to use for sockets of `uid`; empty when it is.
// Group access passes only for `group`.
std::string Refusal(const std::string& directory, const struct stat& st, uid_t uid, const WatchGroup* group) {
    if (S_ISLNK(st.st_mode)) return directory + ": a symbolic link, not a directory";
    if (!S_ISDIR(st.st_mode)) return directory + ": not a directory";
    if (st.st_uid != uid)
        return directory + ": owned by uid " + std::to_string(st.st_uid) + ", not by uid " + std::to_string(uid);
    if ((st.st_mode & 07) != 0) return directory + ": open to group or others";
    if ((st.st_mode & 070) != 0 && (group == nullptr || !group->set || st.st_gid != group->gid))
        return directory + ": open to group or others";
    return "";
}

// Opens a directory of ours to the watch group (search and read, never
// write), or keeps it to ourselves.
bool FitForGroup(const std::string& directory, const struct stat& st, const WatchGroup& group, std::string& problem) {
    if (!group.set) return true;
    if (st.st_gid != group.gid && chown(directory.c_str(), static_cast<uid_t>(-1), group.gid) != 0) {
        problem = directory + ": cannot be given to group " + std::to_string(group.gid) + " (" + std::strerror(errno) + ")";
        return false;
    }
    if ((st.st_mode & 0777) != 0750 && chmod(directory.c_str(), 0750) != 0) {
        problem = directory + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Makes (when missing) and checks one place; empty with `problem` when it
// cannot be used. `shared`: the group it is open to that the door is not.
std::string UsePlace(const std::string& directory, const WatchGroup& group, std::string& problem, WatchGroup& shared) {
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = directory + ": cannot be created (" + std::strerror(errno) + ")";
        return "";
    }
    struct stat st {};
    if (lstat(directory.c_str(), &st) != 0) {
        problem = directory + ": " + std::strerror(errno);
        return "";
    }
    // Our own private directory may be opened to the group; one with group
    // access already is still only taken with the group it names.
    const WatchGroup* allowed = &group;
    if (group.set && (st.st_mode & 077) == 0) allowed = nullptr;
    // Ours, and opened by another board's door to its watch group, which may
    // look in but never write: a socket of ours there is still ours alone.
    WatchGroup theirs;
    if (!group.set && (st.st_mode & 020) == 0 && (st.st_mode & 070) != 0) {
        theirs.set = true;
        theirs.gid = st.st_gid;
        allowed = &theirs;
    }
    problem = Refusal(directory, st, geteuid(), allowed);
    if (!problem.empty()) return "";
    if (theirs.set) shared = theirs;
    if (!FitForGroup(directory, st, group, problem)) return "";
    return directory;
}

// The random-named places of `uid` in /tmp, whoever made them.
std::vector<std::string> RandomNamed(uid_t uid) {
    std::vector<std::string> found;
    const Dir dir(opendir(kTmp));
    if (!dir) return found;
    const std::string prefix = TmpName(uid) + ".";
    while (const dirent* e = readdir(dir.get()))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) found.push_back(std::string(kTmp) + "/" + e->d_name);
    std::sort(found.begin(), found.end());
    return found;
}

std::string Fallback(const WatchGroup& group, std::string& problem, WatchGroup& shared) {
    const uid_t uid = geteuid();
    // One made before by a door of ours; never made here when missing.
    for (const std::string& path : RandomNamed(uid)) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) continue;
        std::string why;
        const std::string used = UsePlace(path, group, why, shared);
        if (!used.empty()) return used;
    }
    std::string name = std::string(kTmp) + "/" + TmpName(uid) + ".XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        problem = name + ": cannot be created (" + std::strerror(errno) + ")";
        return "";
    }
    return UsePlace(name, group, problem, shared);
}

void Add(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

bool InOurGroups(gid_t gid) {
    if (getegid() == gid) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

}  // namespace

std::string NamedWatchDirectory() {
    const char* named = std::getenv("POSTRIX_WATCH_DIR");
    return named == nullptr ? "" : named;
}

bool ResolveWatchGroup(const std::string& text, WatchGroup& group, std::string& problem) {
    group = WatchGroup{};
    if (text.empty()) return true;
    if (!LookUpGroup(text, group.gid)) {
        problem = "no group " + text;
        return false;
    }
    group.set = true;
    return true;
}

std::string OpenWatchDirectory(const WatchGroup& group, std::string& problem, std::string& passedOver,
                               WatchGroup& shared) {
    // Named by the sysop: that place or none, never another behind their back.
    const std::string named = NamedWatchDirectory();
    if (!named.empty()) {
        if (named[0] != '/') {
            problem = "POSTRIX_WATCH_DIR " + named + ": not an absolute path";
            return "";
        }
        return UsePlace(named, group, problem, shared);
    }
    // The runtime directory is the user's alone: what is wrong there is the
    // user's own doing, and is said, not worked around. Nobody else passes
    // through it: not for a group.
    const std::string runtime = group.set ? "" : RuntimeDirectory();
    if (!runtime.empty()) return UsePlace(runtime, group, problem, shared);
    std::string why;
    const std::string place = std::string(kTmp) + "/" + TmpName(geteuid());
    std::string used = UsePlace(place, group, why, shared);
    if (!used.empty()) return used;
    // Ours and private, so only the group could not be given it: another
    // place would fare no better.
    struct stat st {};
    if (lstat(place.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
        problem = why;
        return "";
    }
    // Someone else may have made that one: a place nobody else can have made.
    passedOver = why;
    used = Fallback(group, why, shared);
    if (used.empty()) problem = passedOver + "; " + why;
    return used;
}

WatchPlaces FindWatchDirectories(uid_t uid) {
    WatchPlaces places;
    std::vector<std::string> candidates;
    const std::string named = NamedWatchDirectory();
    if (!named.empty()) {
        // Only where the doors were told to be, as they are.
        if (named[0] == '/') candidates.push_back(named);
        places.lookedIn.push_back(named);
    } else if (uid == geteuid()) {
        const std::string runtime = RuntimeDirectory();
        if (!runtime.empty()) candidates.push_back(runtime);
    }
    if (named.empty()) {
        candidates.push_back("/run/user/" + std::to_string(uid) + "/postrix");
        candidates.push_back(std::string(kTmp) + "/" + TmpName(uid));
        for (const std::string& path : candidates) Add(places.lookedIn, path);
        places.lookedIn.push_back(std::string(kTmp) + "/" + TmpName(uid) + ".*");
        for (const std::string& path : RandomNamed(uid)) candidates.push_back(path);
    }

    // Another user's directory is ours to read only as root, or through a
    // group of ours it is open to.
    const bool mine = uid == geteuid() || geteuid() == 0;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& path : candidates) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        WatchGroup itsGroup;
        itsGroup.set = true;
        itsGroup.gid = st.st_gid;
        std::string why = Refusal(path, st, uid, &itsGroup);
        if (why.empty() && !mine && ((st.st_mode & 050) != 050 || !InOurGroups(st.st_gid)))
            why = path + ": open neither to you nor to a group of yours";
        if (!why.empty()) {
            Add(places.problems, why);
            continue;
        }
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        places.directories.push_back(path);
    }
    return places;
}

std::vector<uid_t> OtherWatchUsers() {
    std::vector<uid_t> users;
    if (!NamedWatchDirectory().empty()) return users;
    const auto take = [&](const std::string& digits) {
        uint32_t id = 0;
        if (!ParseWatchNode(digits, id) || static_cast<uid_t>(id) == geteuid()) return;
        if (std::find(users.begin(), users.end(), static_cast<uid_t>(id)) == users.end()) users.push_back(static_cast<uid_t>(id));
    };
    for (const char* parent : {kTmp, "/run/user"}) {
        const Dir dir(opendir(parent));
        if (!dir) continue;
        const bool tmp = parent == kTmp;
        while (const dirent* e = readdir(dir.get())) {
            const std::string name = e->d_name;
            if (!tmp) {
                take(name);
            } else if (name.rfind("postrix-", 0) == 0) {
                take(name.substr(8, name.find('.') == std::string::npos ? std::string::npos : name.find('.') - 8));
            }
        }
    }
    std::sort(users.begin(), users.end());
    return users;
}

bool ParseWatchNode(const std::string& text, uint32_t& node) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (v > UINT32_MAX) return false;
    node = static_cast<uint32_t>(v);
    return true;
}

std::string WatchSocketPath(const std::string& directory, uint32_t node, uint32_t board) {
    char tag[16];
    std::snprintf(tag, sizeof tag, ".%08x", board);
    std::string path = directory + "/node" + std::to_string(node) + tag;
    if (!UnixSocketAddress(path)) return "";
    return path;
}

bool WatchSocketName(const char* name, uint32_t& node, uint32_t& board, bool& hasBoard) {
    if (std::strncmp(name, "node", 4) != 0) return false;
    const std::string rest = name + 4;
    const size_t dot = rest.find('.');
    if (!ParseWatchNode(rest.substr(0, dot), node)) return false;
    hasBoard = dot != std::string::npos;
    board = 0;
    if (!hasBoard) return true;
    const std::string tag = rest.substr(dot + 1);
    if (tag.size() != 8) return false;
    for (const char ch : tag) {
        const bool digit = ch >= '0' && ch <= '9';
        const bool hex = ch >= 'a' && ch <= 'f';
        if (!digit && !hex) return false;
        board = (board << 4) | static_cast<uint32_t>(digit ? ch - '0' : ch - 'a' + 10);
    }
    return true;
}

}  // namespace pc
