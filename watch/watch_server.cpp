#include "watch/watch_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "os/clock.h"
#include "os/fd.h"
#include "os/socket_address.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "watch/watch_directory.h"
#include "watch/watch_wire.h"

namespace pc {

namespace {

constexpr size_t kMaxConnections = 8;
constexpr std::chrono::seconds kStallLimit{10};
// A connection that has not asked for the screen this long after its
// greeting is a list query that is done or one that never will: it goes,
// so that idle connections cannot take every slot.
constexpr std::chrono::milliseconds kAttachLimit{1500};

struct Connection {
    Fd fd;
    bool attached = false;  // a viewer, not a list query
    wire::Reader reader;
    std::string sending;    // the message being written, from its first unsent byte
    std::string pending;    // the newest frame, written once `sending` is out
    MonoTime lastProgress{};
    MonoTime greeted{};
};

// The listener and its viewers, served by the wait: the screen sent before
// every wait, connections and keys taken as they come, and a viewer that
// reads nothing dropped on its own stall deadline.
struct Server final : WaitSource {
    Fd listen;
    WatchIdentity identity;
    uint32_t boardTag = 0;
    std::string path;
    ino_t inode = 0;
    std::vector<Connection> connections;
    std::string lastFrame;
    WatchStatus (*status)() = nullptr;
    void (*notice)(const std::string&) = nullptr;
    bool atexitRegistered = false;

    void Prepare() override;
    unsigned Ready(unsigned) override { return 0; }
    size_t Watch(pollfd* fds, size_t room, unsigned watch) override;
    unsigned Serve(const pollfd* fds, size_t count, unsigned watch) override;
    MonoTime Deadline() override;
};

Server& S() {
    static Server* server = new Server;  // never destroyed: the exit handler runs late
    return *server;
}

void CloseAtExit() { WatchClose(); }

int AttachedCount(const Server& s) {
    int n = 0;
    for (const Connection& c : s.connections) n += c.attached ? 1 : 0;
    return n;
}

void Queue(Connection& c, const std::string& message) {
    if (c.sending.empty()) {
        c.sending = message;
        c.lastProgress = CurrentClock().Monotonic();
    } else {
        c.pending = message;  // an older frame still waiting is never sent
    }
}

// Writes what the viewer takes now; false when the viewer is gone.
bool Flush(Connection& c) {
    while (!c.sending.empty()) {
        const ssize_t n = send(c.fd.get(), c.sending.data(), c.sending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sending.erase(0, static_cast<size_t>(n));
            c.lastProgress = CurrentClock().Monotonic();
            if (c.sending.empty() && !c.pending.empty()) c.sending.swap(c.pending);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

void Drop(Server& s, size_t i) {
    s.connections.erase(s.connections.begin() + static_cast<std::ptrdiff_t>(i));
}

wire::Hello HelloNow(const Server& s) {
    wire::Hello h;
    h.node = s.identity.node;
    h.boardTag = s.boardTag;
    h.boardName = s.identity.boardName;
    h.boardDirectory = s.identity.boardDirectory;
    h.pid = static_cast<uint32_t>(getpid());
    h.viewers = static_cast<uint8_t>(AttachedCount(s));
    if (s.status != nullptr) {
        const WatchStatus st = s.status();
        h.callerName = st.callerName;
        h.securityLevel = st.securityLevel;
        h.minutesLeft = st.minutesLeft;
        h.minutesInDoor = st.minutesInDoor;
        h.activity = st.activity;
    }
    return h;
}

// Whether the peer's groups (its own and the supplementary ones) take in `gid`.
bool PeerInGroup(int fd, const ucred& cred, gid_t gid) {
    if (cred.gid == gid) return true;
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 8; ++tries) {
        socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
            groups.resize(length / sizeof(gid_t));
            return std::find(groups.begin(), groups.end(), gid) != groups.end();
        }
        if (errno != ERANGE) return false;
        groups.resize(length / sizeof(gid_t) + 1);
    }
    return false;
}

// Only this user and root may watch, and members of the watch group when
// there is one: anyone else is closed at once.
bool PeerAllowed(const Server& s, int fd, uid_t& uid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) {
        uid = static_cast<uid_t>(-1);
        return false;
    }
    uid = cred.uid;
    if (cred.uid == geteuid() || cred.uid == 0) return true;
    return s.identity.group.set && PeerInGroup(fd, cred, s.identity.group.gid);
}

bool Idle(const Connection& c, MonoTime now) { return !c.attached && now - c.greeted >= kAttachLimit; }

void DropIdle(Server& s) {
    const MonoTime now = CurrentClock().Monotonic();
    for (size_t i = s.connections.size(); i-- > 0;)
        if (Idle(s.connections[i], now)) Drop(s, i);
}

void Accept(Server& s) {
    for (;;) {
        Fd fd(accept4(s.listen.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EINTR) continue;
            return;  // EAGAIN, or a connection that went away meanwhile
        }
        uid_t uid = 0;
        if (!PeerAllowed(s, fd.get(), uid)) {
            if (s.notice != nullptr)
                s.notice("watch: node " + std::to_string(s.identity.node) + " refused a viewer of uid " +
                         (uid == static_cast<uid_t>(-1) ? std::string("unknown") : std::to_string(uid)));
            continue;
        }
        if (s.connections.size() >= kMaxConnections) DropIdle(s);
        if (s.connections.size() >= kMaxConnections) continue;
        Connection c;
        c.fd = std::move(fd);
        c.greeted = CurrentClock().Monotonic();
        Queue(c, wire::EncodeHello(HelloNow(s)));
        s.connections.push_back(std::move(c));
        if (!Flush(s.connections.back())) Drop(s, s.connections.size() - 1);
    }
}

// Reads what a viewer sent; false when it is to be closed. A viewer sends
// keys and nothing else that acts: any other message ends it.
bool Receive(Connection& c, unsigned& queued) {
    char buf[4096];
    const ssize_t n = recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    c.reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    wire::Message m;
    while (c.reader.Next(m)) {
        switch (m.type) {
            case wire::Type::kKey:
                if (c.attached && wire::KnownKey(m.payload)) {
                    QueueViewerKey(m.payload);
                    queued = kWaitKeyboard;
                }
                break;
            case wire::Type::kAttach:
                if (!c.attached) {
                    c.attached = true;
                    Queue(c, wire::EncodeFrame(Screen(), HelpLinesShown()));
                }
                break;
            default:
                return false;
        }
    }
    return !c.reader.Broken();
}

void Publish(Server& s) {
    if (!s.listen || AttachedCount(s) == 0) {
        s.lastFrame.clear();
        return;
    }
    std::string frame = wire::EncodeFrame(Screen(), HelpLinesShown());
    const bool changed = frame != s.lastFrame;
    for (size_t i = s.connections.size(); i-- > 0;) {
        Connection& c = s.connections[i];
        if (changed && c.attached) Queue(c, frame);
        if (!Flush(c)) Drop(s, i);
    }
    s.lastFrame = std::move(frame);
}

bool Stalled(const Connection& c, MonoTime now) { return !c.sending.empty() && now - c.lastProgress >= kStallLimit; }

// A viewer that has taken nothing for its limit goes, and a connection that
// never asked for the screen, whatever the door waits for.
void DropStalled(Server& s) {
    const MonoTime now = CurrentClock().Monotonic();
    for (size_t i = s.connections.size(); i-- > 0;)
        if (Stalled(s.connections[i], now) || Idle(s.connections[i], now)) Drop(s, i);
}

void Server::Prepare() { Publish(*this); }

MonoTime Server::Deadline() {
    MonoTime d = MonoTime::max();
    for (const Connection& c : connections) {
        if (!c.sending.empty()) d = std::min(d, c.lastProgress + kStallLimit);
        if (!c.attached) d = std::min(d, c.greeted + kAttachLimit);
    }
    return d;
}

size_t Server::Watch(pollfd* fds, size_t room, unsigned) {
    Server& s = *this;
    if (!s.listen) return 0;
    DropStalled(s);
    size_t n = 0;
    if (n < room) fds[n++] = {s.listen.get(), POLLIN, 0};
    for (const Connection& c : s.connections) {
        if (n >= room) break;
        // Write readiness only while something waits: a viewer that stopped
        // reading would otherwise wake the door over and over.
        const short events = static_cast<short>(POLLIN | (c.sending.empty() ? 0 : POLLOUT));
        fds[n++] = {c.fd.get(), events, 0};
    }
    return n;
}

unsigned Server::Serve(const pollfd* fds, size_t count, unsigned) {
    Server& s = *this;
    unsigned queued = 0;
    bool accept = false;
    for (size_t k = 0; k < count; ++k) {
        if (fds[k].revents == 0) continue;
        if (fds[k].fd == s.listen.get()) {
            accept = true;
            continue;
        }
        for (size_t i = 0; i < s.connections.size(); ++i) {
            Connection& c = s.connections[i];
            if (c.fd.get() != fds[k].fd) continue;
            bool keep = true;
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) keep = Receive(c, queued);
            if (keep && (fds[k].revents & POLLNVAL)) keep = false;
            if (keep) keep = Flush(c);
            if (!keep) Drop(s, i);
            break;
        }
    }
    if (accept) Accept(s);
    DropStalled(s);
    return queued;
}

// Whether a door listens on `path`, asked without waiting: one whose
// queue of connections is full (stopped, say) listens too.
bool Listening(const std::string& path) {
    const std::optional<SocketAddress> addr = UnixSocketAddress(path);
    if (!addr) return false;
    const Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return false;
    int rc = 0;
    do {
        rc = connect(fd.get(), addr->get(), addr->length);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
}

Fd Bind(const std::string& path, const WatchGroup& group) {
    const std::optional<SocketAddress> addr = UnixSocketAddress(path);
    if (!addr) {
        errno = ENAMETOOLONG;
        return Fd();
    }
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    // The directory is the fence; the socket itself is the user's alone too
    // (and the watch group's, which may connect but never replace it).
    const mode_t mask = umask(group.set ? 0117 : 0177);
    const int rc = bind(fd.get(), addr->get(), addr->length);
    umask(mask);
    if (rc != 0 || listen(fd.get(), 8) != 0) {
        const int saved = errno;
        fd.Reset();
        errno = saved;
    }
    return fd;
}

// Whether the board has been told of `what` in this directory before: a
// mark of its own there, made the first time (the directory is ours alone
// to write).
bool ToldBefore(const std::string& directory, uint32_t tag, const char* what) {
    char name[32];
    std::snprintf(name, sizeof name, "/%s.%08x", what, tag);
    const Fd mark(open((directory + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return !mark && errno == EEXIST;
}

}  // namespace

bool WatchOpen(const WatchIdentity& identity, std::string& problem, std::string& passedOver, std::string& notice) {
    Server& s = S();
    if (s.listen) return true;
    WatchGroup shared;
    const std::string directory = OpenWatchDirectory(identity.group, problem, passedOver, shared);
    if (directory.empty()) return false;
    const uint32_t tag = wire::BoardTag(identity.boardName, identity.boardDirectory);
    if (shared.set && !ToldBefore(directory, tag, "told-shared"))
        notice = directory + " is open to group " + std::to_string(shared.gid) +
                 " (another board's watch group); this board's doors there are watched by uid " +
                 std::to_string(geteuid()) + " only (POSTRIX_WATCH_GROUP lets the group in)";
    const std::string node = std::to_string(identity.node);
    const std::string path = WatchSocketPath(directory, identity.node, tag);
    if (path.empty()) {
        problem = directory + ": too long for a socket path";
        return false;
    }
    Fd fd = Bind(path, identity.group);
    if (!fd && errno == EADDRINUSE) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
            problem = path + ": exists and is not a socket";
            return false;
        }
        if (Listening(path)) {
            problem = path + ": another door is running as node " + node + " of this board";
            return false;
        }
        unlink(path.c_str());  // stale: nothing answers there
        fd = Bind(path, identity.group);
    }
    if (!fd) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    // Nobody but us can write the directory: the name is still our socket.
    if (identity.group.set && chown(path.c_str(), static_cast<uid_t>(-1), identity.group.gid) != 0) {
        problem = path + ": cannot be given to group " + std::to_string(identity.group.gid) + " (" +
                  std::strerror(errno) + ")";
        fd.Reset();
        unlink(path.c_str());
        return false;
    }
    struct stat st {};
    lstat(path.c_str(), &st);
    s.listen = std::move(fd);
    s.identity = identity;
    s.boardTag = tag;
    s.path = path;
    s.inode = st.st_ino;
    if (!s.atexitRegistered) s.atexitRegistered = std::atexit(CloseAtExit) == 0;
    AddWaitSource(s);
    return true;
}

void WatchClose() {
    Server& s = S();
    if (!s.listen) return;
    Publish(s);  // the last screen, then the goodbye, as far as each viewer takes them
    for (Connection& c : s.connections) {
        c.pending.clear();
        c.sending += wire::EncodeBye();
        Flush(c);
    }
    s.connections.clear();
    s.listen.Reset();
    RemoveWaitSource(s);
    // Only our own socket: a door that took the node after us keeps its one.
    struct stat st {};
    if (lstat(s.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == s.inode)
        unlink(s.path.c_str());
}

void SetWatchStatusSource(WatchStatus (*source)()) { S().status = source; }
void SetWatchNoticeSink(void (*sink)(const std::string& text)) { S().notice = sink; }

}  // namespace pc
