/*
 * Finds the doors a user is running by connecting to the sockets in that user's watch directories.
 * A name that fits is connected to, the process behind it is checked by its user id, and the doors
 * that pass are then asked together for their hello under one time limit. A door that does not
 * answer stays in the list, marked as such. The search for other users' doors stops at the
 * connection and reads no hello.
 */
#include "watch/running_doors.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "os/fd.h"
#include "os/socket_address.h"
#include "watch/watch_accounts.h"

namespace pc {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The names in a directory, sorted; none when it cannot be read.
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    const Dir dir(opendir(directory.c_str()));
    if (!dir) return names;
    while (const dirent* e = readdir(dir.get())) names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads each door's hello until all have answered or the wait is over.
void AskAll(std::vector<RunningDoor>& doors, std::vector<Fd>& fds) {
    // Reader, door and socket share one index. A door whose socket is empty, because its queue was
    // full or it has been dealt with, is left out of the poll.
    std::vector<wire::Reader> readers(doors.size());
    const auto end = SteadyClock::now() + kHelloWait;
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<size_t> which;
        for (size_t i = 0; i < doors.size(); ++i)
            if (fds[i]) {
                waiting.push_back({fds[i].get(), POLLIN, 0});
                which.push_back(i);
            }
        // Rounded up, so that a last fraction of a millisecond is still waited for instead of
        // counting as 0. The end is fixed before the loop, so many slow doors cost no more than
        // one.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SteadyClock::now()).count();
        if (waiting.empty() || left <= 0) return;
        const int rc = poll(waiting.data(), waiting.size(), static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return;
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents == 0) continue;
            const size_t i = which[k];
            char buf[1024];
            const ssize_t n = recv(fds[i].get(), buf, sizeof buf, 0);
            // A wake-up with nothing to read is no answer: the door stays in the next round.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            wire::Message m;
            if (n > 0) readers[i].Feed(std::string_view(buf, static_cast<size_t>(n)));
            // A hello may come in pieces: while the message is incomplete and the stream not
            // broken, the socket is kept for more.
            if (n > 0 && !readers[i].Next(m) && !readers[i].Broken()) continue;
            // The first whole message decides. A closed connection, a failed read, another type or
            // a hello that does not decode leaves the door not answering, and its socket is closed
            // either way.
            doors[i].answering = n > 0 && m.type == wire::Type::kHello && wire::DecodeHello(m.payload, doors[i].hello);
            fds[i].Reset();
        }
    }
}

}  // namespace

bool ResolveWatchTarget(const std::string& user, WatchTarget& target) {
    // Starts as the user running this, which is the answer for an empty name. After a false return
    // the target must not be used, as it does not describe the user asked for.
    target.uid = geteuid();
    target.name = std::to_string(target.uid);
    if (user.empty()) return true;
    if (!LookUpUser(user, target.uid)) {
        std::fprintf(stderr, "postrix: no user %s\n", wire::PrintableText(user).c_str());
        return false;
    }
    target.name = wire::PrintableText(user);
    target.named = true;
    return true;
}

Fd ConnectToDoor(const std::string& path, bool removeStale, bool& full) {
    full = false;
    const std::optional<SocketAddress> addr = UnixSocketAddress(path);
    if (!addr) return Fd();
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    int rc = 0;
    do {
        rc = connect(fd.get(), addr->get(), addr->length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // On a non-blocking Unix socket EAGAIN means the listener's queue is full: a door is there
        // but cannot take the connection now.
        full = errno == EAGAIN;
        // Refused means the socket file is there with nobody listening, as a process that ended
        // without removing it leaves behind.
        if (errno == ECONNREFUSED && removeStale) unlink(path.c_str());
        return Fd();
    }
    return fd;
}

bool DoorOfTarget(int fd, const WatchTarget& target, pid_t& pid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // The kernel supplies these credentials, so they do not rest on anything the other side sends.
    // The pid is filled in even when the user id differs and the result is false.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    pid = cred.pid;
    return cred.uid == target.uid;
}

FoundDoors FindRunningDoors(const WatchTarget& target) {
    FoundDoors found;
    found.places = FindWatchDirectories(target.uid);
    std::vector<RunningDoor> doors;
    std::vector<Fd> fds;
    for (const std::string& directory : found.places.directories) {
        for (const std::string& name : Names(directory)) {
            RunningDoor door;
            if (!WatchSocketName(name.c_str(), door.node, door.nameTag, door.hasNameTag)) continue;
            door.path = directory + "/" + name;
            if (!UnixSocketAddress(door.path)) continue;
            bool full = false;
            // Stale sockets are removed just when the target is the user running this.
            Fd fd = ConnectToDoor(door.path, target.uid == geteuid(), full);
            if (!fd) {
                if (full) {  // not answering
                    doors.push_back(door);
                    // The empty socket keeps both lists the same length, as AskAll pairs them by
                    // index.
                    fds.emplace_back();
                }
                continue;
            }
            if (!DoorOfTarget(fd.get(), target, door.pid)) continue;
            doors.push_back(door);
            fds.push_back(std::move(fd));
        }
    }
    AskAll(doors, fds);
    for (RunningDoor& d : doors)
        if (d.answering) d.node = d.hello.node;
    found.doors = std::move(doors);
    std::stable_sort(found.doors.begin(), found.doors.end(), [](const RunningDoor& a, const RunningDoor& b) {
        if (a.hello.boardName != b.hello.boardName) return a.hello.boardName < b.hello.boardName;
        return a.node < b.node;
    });
    return found;
}

std::vector<uid_t> OtherUsersWithDoors() {
    std::vector<uid_t> found;
    for (const uid_t uid : OtherWatchUsers()) {
        const WatchTarget target{uid, std::to_string(uid), true};
        bool any = false;
        for (const std::string& directory : FindWatchDirectories(uid).directories) {
            for (const std::string& name : Names(directory)) {
                RunningDoor door;
                if (!WatchSocketName(name.c_str(), door.node, door.nameTag, door.hasNameTag)) continue;
                bool full = false;
                const Fd fd = ConnectToDoor(directory + "/" + name, false, full);
                // A full queue has a listener behind it, so it counts without a connection. One
                // door is enough to list the user, and both loops end there.
                if (full || (fd && DoorOfTarget(fd.get(), target, door.pid))) any = true;
                if (any) break;
            }
            if (any) break;
        }
        if (any) found.push_back(uid);
    }
    return found;
}

std::string BoardTagText(uint32_t tag) {
    char text[16];
    // Padded with zeros to eight hex digits: 0x1a2b gives "00001a2b".
    std::snprintf(text, sizeof text, "%08x", tag);
    return text;
}

}  // namespace pc
