#include "watch/watch_viewer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "os/files.h"
#include "os/socket_address.h"
#include "screen/key_decoder.h"
#include "screen/terminal_caps.h"
#include "watch/watch_directory.h"
#include "watch/watch_wire.h"

namespace pc {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kDetachKey = 0x1D;  // Ctrl-]
constexpr uint8_t kRepaintKey = 0x0C;  // Ctrl-L
constexpr std::chrono::milliseconds kEscapeWait{100};
constexpr std::chrono::seconds kHelloWait{2};

struct RunningDoor {
    int node = 0;
    wire::Hello hello;
};

// Connects to a node's socket; -1 when nothing listens there. A socket that
// refuses (its door is gone) is removed.
int Connect(const std::string& path) {
    const std::optional<SocketAddress> addr = UnixSocketAddress(path);
    if (!addr) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc = 0;
    do {
        rc = connect(fd, addr->get(), addr->length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == ECONNREFUSED) unlink(path.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until a whole message is there or the time is up.
bool ReadMessage(int fd, wire::Reader& reader, wire::Message& m, std::chrono::milliseconds wait) {
    const auto end = SteadyClock::now() + wait;
    while (!reader.Next(m)) {
        if (reader.Broken()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        char buf[8192];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    return true;
}

bool ReadHello(int fd, wire::Reader& reader, wire::Hello& hello) {
    wire::Message m;
    return ReadMessage(fd, reader, m, kHelloWait) && m.type == wire::Type::kHello &&
           wire::DecodeHello(m.payload, hello);
}

bool ParseNode(const std::string& text, int& node) {
    if (text.empty() || text.size() > 5) return false;
    long v = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    if (v < 1 || v > 65535) return false;
    node = static_cast<int>(v);
    return true;
}

// A socket the door made: "node" and the number.
bool NodeName(const char* name, int& node) {
    return std::strncmp(name, "node", 4) == 0 && ParseNode(name + 4, node);
}

// The running doors, by node; false when the directory is unusable.
bool RunningDoors(std::vector<RunningDoor>& doors) {
    std::string problem;
    const std::string directory = WatchDirectory(false, problem);
    if (directory.empty()) {
        if (problem.empty()) return true;  // no door has run here yet
        std::fprintf(stderr, "postrix: %s\n", problem.c_str());
        return false;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return true;
    std::vector<int> nodes;
    while (const dirent* e = readdir(dir)) {
        int node = 0;
        if (NodeName(e->d_name, node)) nodes.push_back(node);
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end());
    for (const int node : nodes) {
        const int fd = Connect(WatchSocketPath(directory, node));
        if (fd < 0) continue;
        wire::Reader reader;
        RunningDoor door;
        door.node = node;
        if (ReadHello(fd, reader, door.hello)) doors.push_back(door);
        close(fd);
    }
    return true;
}

void PrintList(const std::vector<RunningDoor>& doors, FILE* out) {
    std::fprintf(out, "%-5s %-8s %-25s %5s %5s %7s %-13s %s\n", "Node", "PID", "Caller", "Sec",
                 "Left", "In door", "Doing", "Viewers");
    for (const RunningDoor& d : doors) {
        std::fprintf(out, "%-5d %-8u %-25s %5d %5d %7d %-13s %u\n", d.node, d.hello.pid,
                     wire::PrintableText(d.hello.callerName).c_str(), d.hello.securityLevel,
                     d.hello.minutesLeft, d.hello.minutesInDoor,
                     wire::PrintableText(d.hello.activity).c_str(), d.hello.viewers);
    }
}

// --- the attached viewer's terminal -------------------------------------

volatile sig_atomic_t endSignal = 0;
int signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    const int saved = errno;
    if (sig != SIGWINCH) endSignal = sig;
    if (signalPipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = write(signalPipe[1], &b, 1);
    }
    errno = saved;
}

struct Viewer {
    DrawTerminal t;
    bool raw = false;
    DrawnScreen drawn;
    wire::Frame frame;
    bool haveFrame = false;
};

Viewer& V() {
    static Viewer* viewer = new Viewer;
    return *viewer;
}

// One way back for every end: the terminal as it was found, the cursor
// below the last screen. Safe to call more than once.
void Restore() {
    Viewer& v = V();
    if (!v.raw) return;
    v.raw = false;
    WriteAll(v.t.fd, LeaveText(v.t));
    tcsetattr(v.t.fd, TCSANOW, &v.t.found);
}

void InstallViewerSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaction(sig, &sa, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void Draw(Viewer& v) {
    if (!v.haveFrame) return;
    // A terminal gone after a hang-up takes nothing more; the end follows.
    WriteAll(v.t.fd, DrawOnTerminal(v.drawn, v.frame.screen, v.frame.helpShown, v.t));
}

bool OpenTerminal(Viewer& v) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    v.t.fd = fd;
    // Not in the foreground, a change of settings would stop us.
    if (!isatty(fd) || tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &v.t.found) != 0 ||
        !SetUpDrawTerminal(v.t)) {
        close(fd);
        v.t.fd = -1;
        return false;
    }
    if (!MakeRaw(fd, v.t.found)) {
        ReleaseDrawTerminal(v.t);
        close(fd);
        v.t.fd = -1;
        return false;
    }
    v.raw = true;
    std::atexit(Restore);
    return true;
}

enum class End { kDetached, kDoorEnded, kClosed, kSignal };

void SendKeys(int sock, KeyDecoder& decoder) {
    while (decoder.HasKey()) {
        const std::string key = decoder.TakeKey();
        if (wire::KnownKey(key)) SendAll(sock, wire::EncodeKey(key));
    }
}

// Draws the newest frame of what the reader holds; an end when the door
// said goodbye or the stream broke.
std::optional<End> TakeMessages(Viewer& v, wire::Reader& reader) {
    wire::Message m;
    bool fresh = false;
    while (reader.Next(m)) {
        if (m.type == wire::Type::kBye) return End::kDoorEnded;
        if (m.type == wire::Type::kFrame && wire::DecodeFrame(m.payload, v.frame)) {
            v.haveFrame = true;
            fresh = true;
        }
    }
    if (reader.Broken()) return End::kClosed;
    if (fresh) Draw(v);
    return std::nullopt;
}

End Run(Viewer& v, int sock, wire::Reader& reader) {
    // What came with the hello is shown at once: the door may send nothing
    // more for a while.
    if (const auto end = TakeMessages(v, reader)) return *end;
    KeyDecoder decoder;
    SteadyClock::time_point escapeDeadline{};
    for (;;) {
        pollfd fds[3] = {{v.t.fd, POLLIN, 0}, {sock, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        int timeout = -1;
        if (decoder.Pending()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(escapeDeadline - SteadyClock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        const int rc = poll(fds, 3, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return End::kSignal;
        }
        if (rc == 0) {
            decoder.Expire();  // a lone ESC is the Esc key
            SendKeys(sock, decoder);
            continue;
        }
        if (fds[2].revents != 0) {
            char buf[64];
            while (read(signalPipe[0], buf, sizeof buf) > 0) {
            }
            if (endSignal != 0) return End::kSignal;
            if (UpdateTerminalSize(v.t)) {
                v.drawn = DrawnScreen{};
                Draw(v);
            }
        }
        if (fds[0].revents & POLLIN) {
            char buf[256];
            const ssize_t n = read(v.t.fd, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return End::kSignal;
            for (ssize_t i = 0; i < n; ++i) {
                const uint8_t b = static_cast<uint8_t>(buf[i]);
                // Taken before decoding: this byte never reaches the door.
                if (b == kDetachKey) return End::kDetached;
                if (b == kRepaintKey) {
                    v.drawn = DrawnScreen{};
                    Draw(v);
                    continue;
                }
                decoder.Feed(b);
            }
            SendKeys(sock, decoder);
            if (decoder.Pending()) escapeDeadline = SteadyClock::now() + kEscapeWait;
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            return End::kSignal;
        }
        if (fds[1].revents != 0) {
            char buf[16384];
            const ssize_t n = recv(sock, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return End::kClosed;
            reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
            if (const auto end = TakeMessages(v, reader)) return *end;
        }
    }
}

}  // namespace

int WatchList() {
    std::vector<RunningDoor> doors;
    if (!RunningDoors(doors)) return 1;
    if (doors.empty()) {
        std::puts("No door is running.");
        return 0;
    }
    PrintList(doors, stdout);
    return 0;
}

int WatchAttach(const std::string& nodeText) {
    int node = 0;
    if (nodeText.empty()) {
        std::vector<RunningDoor> doors;
        if (!RunningDoors(doors)) return 1;
        if (doors.size() != 1) {
            if (doors.empty()) {
                std::puts("No door is running.");
            } else {
                std::puts("Several doors are running; name the node: postrix --attach NODE");
                PrintList(doors, stdout);
            }
            return 2;
        }
        node = doors.front().node;
    } else if (!ParseNode(nodeText, node)) {
        std::fprintf(stderr, "postrix: not a node number: %s\n", wire::PrintableText(nodeText).c_str());
        return 2;
    }

    std::string problem;
    const std::string directory = WatchDirectory(false, problem);
    const std::string path = directory.empty() ? "" : WatchSocketPath(directory, node);
    const int sock = path.empty() ? -1 : Connect(path);
    if (sock < 0) {
        if (!problem.empty()) std::fprintf(stderr, "postrix: %s\n", problem.c_str());
        std::printf("No door is running as node %d.\n", node);
        return 2;
    }
    wire::Reader reader;
    wire::Hello hello;
    if (!SendAll(sock, wire::Encode(wire::Type::kAttach, "")) || !ReadHello(sock, reader, hello)) {
        close(sock);
        std::fprintf(stderr, "postrix: node %d did not accept the viewer\n", node);
        return 1;
    }

    InstallViewerSignals();
    Viewer& v = V();
    if (!OpenTerminal(v)) {
        close(sock);
        std::fprintf(stderr, "postrix: --attach needs a terminal it can draw on (TERM and cursor addressing)\n");
        return 1;
    }
    const End end = Run(v, sock, reader);
    SendAll(sock, wire::EncodeBye());
    close(sock);
    Restore();
    switch (end) {
        case End::kDetached:
            std::printf("Detached from node %d; the door goes on.\n", node);
            return 0;
        case End::kClosed: {
            // No goodbye: the door was killed, or it dropped this viewer for
            // falling behind and still runs.
            const int again = Connect(path);
            if (again >= 0) {
                close(again);
                std::printf("Node %d stopped sending to this terminal (it fell behind); the door goes on.\n", node);
                return 1;
            }
            std::printf("The door on node %d has ended.\n", node);
            return 0;
        }
        case End::kDoorEnded:
            std::printf("The door on node %d has ended.\n", node);
            return 0;
        case End::kSignal:
            break;
    }
    return 1;
}

}  // namespace pc
