#include "watch/watch_viewer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/socket_address.h"
#include "screen/key_decoder.h"
#include "screen/terminal_caps.h"
#include "screen/video_screen.h"
#include "watch/watch_accounts.h"
#include "watch/watch_directory.h"
#include "watch/watch_wire.h"

namespace pc {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kDetachKey = 0x1D;  // Ctrl-]
constexpr uint8_t kRepaintKey = 0x0C;  // Ctrl-L
constexpr std::chrono::milliseconds kEscapeWait{100};

constexpr std::chrono::milliseconds kHelloWait{1500};

struct RunningDoor {
    std::string path;  // its socket
    uint32_t node = 0;
    bool answering = false;
    pid_t pid = 0;     // from the socket itself: known for a door that does not answer too
    uint32_t nameTag = 0;  // the board's tag in the socket's name
    bool hasNameTag = false;
    wire::Hello hello;
};

// Starts a connection without waiting; -1 when nothing listens there, with
// `full` set when a door listens but has taken no connection for a while
// (stopped, say). A socket that refuses (its door is gone) is removed when
// it is ours.
int Connect(const std::string& path, bool removeStale, bool& full) {
    full = false;
    const std::optional<SocketAddress> addr = UnixSocketAddress(path);
    if (!addr) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int rc = 0;
    do {
        rc = connect(fd, addr->get(), addr->length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        full = errno == EAGAIN;
        if (errno == ECONNREFUSED && removeStale) unlink(path.c_str());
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

// The user whose doors are wanted.
struct Target {
    uid_t uid = 0;
    std::string name;  // as given, for messages
};

// Whether the socket's far end runs as the wanted user; its process id.
bool DoorOf(int fd, const Target& target, pid_t& pid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    pid = cred.pid;
    return cred.uid == target.uid;
}

struct Found {
    std::vector<RunningDoor> doors;
    WatchPlaces places;
};

// Every door of the user that has a socket where doors put them, asked all
// at once: a door that does not answer holds up the list by kHelloWait at
// most, however many there are.
Found RunningDoors(const Target& target) {
    Found found;
    found.places = FindWatchDirectories(target.uid);
    std::vector<RunningDoor> doors;
    std::vector<int> fds;
    std::vector<wire::Reader> readers;
    for (const std::string& directory : found.places.directories) {
        DIR* dir = opendir(directory.c_str());
        if (dir == nullptr) continue;
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir)) names.emplace_back(e->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            RunningDoor door;
            if (!WatchSocketName(name.c_str(), door.node, door.nameTag, door.hasNameTag)) continue;
            door.path = directory + "/" + name;
            if (!UnixSocketAddress(door.path)) continue;
            bool full = false;
            const int fd = Connect(door.path, target.uid == geteuid(), full);
            if (fd < 0) {
                if (full) doors.push_back(door);  // not answering
                continue;
            }
            if (!DoorOf(fd, target, door.pid)) {
                close(fd);
                continue;
            }
            doors.push_back(door);
            fds.resize(doors.size(), -1);
            fds.back() = fd;
        }
    }
    fds.resize(doors.size(), -1);
    readers.resize(doors.size());
    const auto end = SteadyClock::now() + kHelloWait;
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<size_t> which;
        for (size_t i = 0; i < doors.size(); ++i)
            if (fds[i] >= 0) {
                waiting.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SteadyClock::now()).count();
        if (waiting.empty() || left <= 0) break;
        const int rc = poll(waiting.data(), waiting.size(), static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents == 0) continue;
            const size_t i = which[k];
            char buf[1024];
            const ssize_t n = recv(fds[i], buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            wire::Message m;
            if (n > 0) readers[i].Feed(std::string_view(buf, static_cast<size_t>(n)));
            if (n > 0 && !readers[i].Next(m) && !readers[i].Broken()) continue;
            doors[i].answering = n > 0 && m.type == wire::Type::kHello && wire::DecodeHello(m.payload, doors[i].hello);
            close(fds[i]);
            fds[i] = -1;
        }
    }
    for (const int fd : fds)
        if (fd >= 0) close(fd);
    for (RunningDoor& d : doors)
        if (d.answering) d.node = d.hello.node;
    found.doors = std::move(doors);
    std::stable_sort(found.doors.begin(), found.doors.end(), [](const RunningDoor& a, const RunningDoor& b) {
        if (a.hello.boardName != b.hello.boardName) return a.hello.boardName < b.hello.boardName;
        return a.node < b.node;
    });
    return found;
}

std::string TagText(uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", tag);
    return text;
}

// The node as --attach takes it: with its board when the number alone names more than one door.
std::string NodeText(const RunningDoor& d, const std::vector<RunningDoor>& all) {
    const auto same = std::count_if(all.begin(), all.end(), [&](const RunningDoor& o) { return o.node == d.node; });
    std::string text = std::to_string(d.node);
    if (same > 1 && d.hello.hasBoard) text += "@" + TagText(d.hello.boardTag);
    return text;
}

// The list fits a terminal of 80 columns: a text longer than its column is cut.
constexpr size_t kListWidth = 80;

std::string Cut(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

std::string BoardLine(const RunningDoor& d) {
    if (!d.answering) return "";
    if (!d.hello.hasBoard) return "Board not told (a door of an older version)";
    // A long name gives way to the tag, which --attach NODE@TAG takes.
    const std::string tag = " (" + TagText(d.hello.boardTag) + ")";
    std::string name = wire::PrintableText(d.hello.boardName);
    const size_t nameRoom = kListWidth > 6 + tag.size() ? kListWidth - 6 - tag.size() : 0;
    if (name.size() > nameRoom) name = nameRoom > 3 ? name.substr(0, nameRoom - 3) + "..." : "";
    std::string line = "Board " + name + tag;
    if (!d.hello.boardDirectory.empty()) {
        // Cut at the left: the end of a path tells boards apart.
        std::string dir = wire::PrintableText(std::string_view(d.hello.boardDirectory).substr(
            d.hello.boardDirectory.size() > wire::kMaxText ? d.hello.boardDirectory.size() - wire::kMaxText : 0));
        const size_t room = line.size() + 4 < kListWidth ? kListWidth - line.size() - 4 : 0;
        if (dir.size() > room) dir = room > 3 ? "..." + dir.substr(dir.size() - (room - 3)) : "";
        if (!dir.empty()) line += " in " + dir;
    }
    return line;
}

void PrintList(const std::vector<RunningDoor>& doors, FILE* out) {
    // Node, PID, Caller, Sec, Left, In door, Doing, Viewers: 79 columns, the
    // caller's name giving way to a node with its board.
    constexpr int kNodeWidth = 5, kCallerWidth = 25, kDoingWidth = 12;
    std::string board = "\x01";
    for (const RunningDoor& d : doors) {
        const std::string line = BoardLine(d);
        if (d.answering && line != board) {
            std::fprintf(out, "%s\n", Cut(line, kListWidth).c_str());
            std::fprintf(out, "%-5s %-7s %-25s %5s %4s %7s %-12s %s\n", "Node", "PID", "Caller", "Sec", "Left",
                         "In door", "Doing", "Viewers");
            board = line;
        }
        const std::string node = NodeText(d, doors);
        if (!d.answering) continue;
        const int over = std::max(0, static_cast<int>(node.size()) - kNodeWidth);
        const int callerWidth = std::max(8, kCallerWidth - over);
        std::fprintf(out, "%-5s %-7u %-*s %5d %4d %7d %-12s %u\n", node.c_str(), d.hello.pid, callerWidth,
                     Cut(wire::PrintableText(d.hello.callerName), static_cast<size_t>(callerWidth)).c_str(),
                     d.hello.securityLevel, d.hello.minutesLeft, d.hello.minutesInDoor,
                     Cut(wire::PrintableText(d.hello.activity), kDoingWidth).c_str(), d.hello.viewers);
    }
    bool heading = false;
    for (const RunningDoor& d : doors) {
        if (d.answering) continue;
        if (!heading) std::fprintf(out, "Not answering (stopped, or busy past %lld ms):\n", static_cast<long long>(kHelloWait.count()));
        heading = true;
        const std::string pid = d.pid > 0 ? std::to_string(d.pid) : "?";
        char start[64];
        std::snprintf(start, sizeof start, "%-5s %-8s ", NodeText(d, doors).c_str(), pid.c_str());
        // Cut at the left: the end of a path tells sockets apart.
        std::string path = d.path;
        const size_t room = kListWidth > std::strlen(start) + 3 ? kListWidth - std::strlen(start) : 0;
        if (path.size() > room) path = room > 3 ? "..." + path.substr(path.size() - (room - 3)) : "";
        std::fprintf(out, "%s%s\n", start, path.c_str());
    }
}

// Where the doors were looked for, for a listing that found none.
void PrintLookedIn(const Found& found, FILE* out) {
    std::string places;
    for (const std::string& p : found.places.lookedIn) places += (places.empty() ? "" : ", ") + p;
    std::fprintf(out, "Looked in %s.\n", places.c_str());
    for (const std::string& p : found.places.problems) std::fprintf(out, "Passed over %s.\n", p.c_str());
}

// --- the attached viewer's terminal -------------------------------------

// On 80 x 24 the second status row (the level, the minutes left) is hidden:
// a change there that the first row does not share, as a time or level key
// makes, shows it in place of the first for a while.
constexpr std::chrono::seconds kSecondRowShown{3};

// Everything the attached viewer keeps, in one object: its terminal, what it
// drew, the newest frame, and what its signal handler records.
struct Viewer {
    DrawTerminal t;
    bool raw = false;
    DrawnScreen drawn;
    wire::Frame frame;
    bool haveFrame = false;
    SteadyClock::time_point secondRowUntil{};  // the epoch: not shown
    volatile sig_atomic_t endSignal = 0;  // written by the signal handler
    int signalPipe[2] = {-1, -1};
};

// Never destroyed: the exit handler runs late. Made before the signal
// handler is installed, so the handler finds it there.
Viewer& V() {
    static Viewer* viewer = new Viewer;
    return *viewer;
}

// Whether a row differs between two screens in its columns 1 to lastCol.
bool RowChanged(const TextScreen& before, const TextScreen& after, int row, int lastCol) {
    for (int col = 1; col <= lastCol; ++col)
        if (before.At(row, col) != after.At(row, col)) return true;
    return false;
}

// The clock at the right of the second row turns on its own; the minute
// tick changes the first row too.
void NoteSecondRowChange(Viewer& v, const wire::Frame& before, const wire::Frame& after) {
    constexpr int kBeforeClock = 74;
    if (before.helpShown || after.helpShown || ShownRows(v.t.rows, v.t.cols) != kScreenRows - 1) return;
    if (RowChanged(before.screen, after.screen, kScreenRows, kBeforeClock) &&
        !RowChanged(before.screen, after.screen, kScreenRows - 1, kScreenCols))
        v.secondRowUntil = SteadyClock::now() + kSecondRowShown;
}

bool SecondRowShown(const Viewer& v) {
    return v.frame.helpShown || SteadyClock::now() < v.secondRowUntil;
}

void OnSignal(int sig) {
    const int saved = errno;
    Viewer& v = V();
    if (sig != SIGWINCH) v.endSignal = sig;
    if (v.signalPipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = write(v.signalPipe[1], &b, 1);
    }
    errno = saved;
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
    int* pipe = V().signalPipe;
    if (pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) pipe[0] = pipe[1] = -1;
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
    WriteAll(v.t.fd, DrawOnTerminal(v.drawn, v.frame.screen, SecondRowShown(v), v.t));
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
        wire::Frame frame;
        if (m.type == wire::Type::kFrame && wire::DecodeFrame(m.payload, frame)) {
            if (v.haveFrame) NoteSecondRowChange(v, v.frame, frame);
            v.frame = std::move(frame);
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
        pollfd fds[3] = {{v.t.fd, POLLIN, 0}, {sock, POLLIN, 0}, {v.signalPipe[0], POLLIN, 0}};
        int timeout = -1;
        const auto wakeAt = [&](SteadyClock::time_point deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            const int ms = static_cast<int>(std::max<long long>(0, left.count()));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (decoder.Pending()) wakeAt(escapeDeadline);
        const bool secondRowUp = v.secondRowUntil != SteadyClock::time_point{};
        if (secondRowUp) wakeAt(v.secondRowUntil);
        const int rc = poll(fds, 3, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return End::kSignal;
        }
        if (secondRowUp && SteadyClock::now() >= v.secondRowUntil) {
            v.secondRowUntil = {};
            Draw(v);  // the first status row again
        }
        if (rc == 0) {
            if (decoder.Pending() && SteadyClock::now() >= escapeDeadline) {
                decoder.Expire();  // a lone ESC is the Esc key
                SendKeys(sock, decoder);
            }
            continue;
        }
        if (fds[2].revents != 0) {
            char buf[64];
            while (read(v.signalPipe[0], buf, sizeof buf) > 0) {
            }
            if (v.endSignal != 0) return End::kSignal;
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

namespace {

// The user named, or this one; false (after saying why) when there is none.
bool ResolveTarget(const std::string& user, Target& target) {
    target.uid = geteuid();
    target.name = std::to_string(target.uid);
    if (user.empty()) return true;
    if (!LookUpUser(user, target.uid)) {
        std::fprintf(stderr, "postrix: no user %s\n", wire::PrintableText(user).c_str());
        return false;
    }
    target.name = wire::PrintableText(user);
    return true;
}

void SayNoDoor(const Found& found, const std::string& what) {
    std::printf("No door is running%s.\n", what.c_str());
    PrintLookedIn(found, stdout);
}

// "NODE" or "NODE@BOARD" (BOARD: the BBS name or the tag --list shows).
bool ParseQualifiedNode(const std::string& text, uint32_t& node, std::string& board) {
    const size_t at = text.find('@');
    board = at == std::string::npos ? "" : text.substr(at + 1);
    if (at != std::string::npos && board.empty()) return false;
    return ParseWatchNode(text.substr(0, at), node);
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool OnBoard(const RunningDoor& d, const std::string& board) {
    if (board.empty()) return true;
    if (d.hasNameTag && SameText(TagText(d.nameTag), board)) return true;
    return d.answering && d.hello.hasBoard && SameText(d.hello.boardName, board);
}

}  // namespace

int WatchList(const std::string& user) {
    Target target;
    if (!ResolveTarget(user, target)) return 2;
    const Found found = RunningDoors(target);
    if (found.doors.empty()) {
        SayNoDoor(found, "");
        return 0;
    }
    PrintList(found.doors, stdout);
    return 0;
}

int WatchAttach(const std::string& nodeText, const std::string& user) {
    Target target;
    if (!ResolveTarget(user, target)) return 2;
    uint32_t wanted = 0;
    std::string board;
    if (!nodeText.empty() && !ParseQualifiedNode(nodeText, wanted, board)) {
        std::fprintf(stderr, "postrix: not a node number: %s (a node is 0 or more, NODE@BOARD for one of several boards)\n",
                     wire::PrintableText(nodeText).c_str());
        return 2;
    }
    const Found found = RunningDoors(target);
    std::vector<RunningDoor> matching;
    for (const RunningDoor& d : found.doors)
        if (nodeText.empty() || (d.node == wanted && OnBoard(d, board))) matching.push_back(d);
    if (matching.size() != 1) {
        if (matching.empty()) {
            SayNoDoor(found, nodeText.empty() ? "" : " as node " + wire::PrintableText(nodeText));
        } else if (nodeText.empty()) {
            std::puts("Several doors are running; name the node: postrix --attach NODE");
            PrintList(matching, stdout);
        } else {
            std::printf("Node %u runs on several boards; name one: postrix --attach %u@BOARD\n", wanted, wanted);
            PrintList(matching, stdout);
        }
        return 2;
    }
    const RunningDoor door = matching.front();
    const uint32_t node = door.node;
    const std::string path = door.path;
    bool full = false;
    const int sock = door.answering ? Connect(path, false, full) : -1;
    pid_t pid = 0;
    if (sock < 0 || !DoorOf(sock, target, pid)) {
        if (sock >= 0) close(sock);
        std::printf("Node %u is not answering (stopped, or busy); the door may go on.\n", node);
        return 1;
    }
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) & ~O_NONBLOCK);
    wire::Reader reader;
    wire::Hello hello;
    if (!SendAll(sock, wire::Encode(wire::Type::kAttach, "")) || !ReadHello(sock, reader, hello)) {
        close(sock);
        std::fprintf(stderr, "postrix: node %u did not accept the viewer\n", node);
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
            std::printf("Detached from node %u; the door goes on.\n", node);
            return 0;
        case End::kClosed: {
            // No goodbye: the door was killed, or it dropped this viewer for
            // falling behind and still runs.
            const int again = Connect(path, false, full);
            if (again >= 0 || full) {
                if (again >= 0) close(again);
                std::printf("Node %u stopped sending to this terminal (it fell behind); the door goes on.\n", node);
                return 1;
            }
            std::printf("The door on node %u has ended.\n", node);
            return 0;
        }
        case End::kDoorEnded:
            std::printf("The door on node %u has ended.\n", node);
            return 0;
        case End::kSignal:
            break;
    }
    return 1;
}

}  // namespace pc
