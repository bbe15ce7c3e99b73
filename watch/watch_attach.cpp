#include "watch/watch_attach.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "os/fd.h"
#include "os/files.h"
#include "screen/key_decoder.h"
#include "screen/terminal_caps.h"
#include "screen/video_screen.h"
#include "watch/running_doors.h"
#include "watch/watch_list.h"
#include "watch/watch_wire.h"

namespace pc {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kDetachKey = 0x1D;  // Ctrl-]
constexpr uint8_t kRepaintKey = 0x0C;  // Ctrl-L
constexpr std::chrono::milliseconds kEscapeWait{100};

// How long one message may wait for the door to take it.
constexpr std::chrono::milliseconds kSendWait{2000};

// The whole message, on a socket that never blocks: a door that takes
// nothing (stopped, or busy) must not keep the viewer from its terminal,
// where Ctrl-] ends it. False when it could not all be sent in time; the
// stream may then hold part of it, so nothing more is sent.
bool SendAll(int fd, const std::string& bytes) {
    const auto end = SteadyClock::now() + kSendWait;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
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
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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
    Fd fd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd) return false;
    v.t.fd = fd.get();
    // Not in the foreground, a change of settings would stop us.
    if (!isatty(fd.get()) || tcgetpgrp(fd.get()) != getpgrp() || tcgetattr(fd.get(), &v.t.found) != 0 ||
        !SetUpDrawTerminal(v.t)) {
        v.t.fd = -1;
        return false;
    }
    if (!MakeRaw(fd.get(), v.t.found)) {
        ReleaseDrawTerminal(v.t);
        v.t.fd = -1;
        return false;
    }
    // Kept for the process's life: the exit handler restores through it.
    fd.Release();
    v.raw = true;
    std::atexit(Restore);
    return true;
}

enum class End { kDetached, kDoorEnded, kClosed, kSignal, kNotTaking };

// False when the door did not take a key in time.
bool SendKeys(int sock, KeyDecoder& decoder) {
    while (decoder.HasKey()) {
        const std::string key = decoder.TakeKey();
        if (wire::KnownKey(key) && !SendAll(sock, wire::EncodeKey(key))) return false;
    }
    return true;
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
                if (!SendKeys(sock, decoder)) return End::kNotTaking;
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
            if (!SendKeys(sock, decoder)) return End::kNotTaking;
            if (decoder.Pending()) escapeDeadline = SteadyClock::now() + kEscapeWait;
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            return End::kSignal;
        }
        if (fds[1].revents != 0) {
            char buf[16384];
            const ssize_t n = recv(sock, buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return End::kClosed;
            reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
            if (const auto end = TakeMessages(v, reader)) return *end;
        }
    }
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
    if (d.hasNameTag && SameText(BoardTagText(d.nameTag), board)) return true;
    return d.answering && d.hello.hasBoard && SameText(d.hello.boardName, board);
}

}  // namespace

int WatchAttach(const std::string& nodeText, const std::string& user) {
    WatchTarget target;
    if (!ResolveWatchTarget(user, target)) return 2;
    uint32_t wanted = 0;
    std::string board;
    if (!nodeText.empty() && !ParseQualifiedNode(nodeText, wanted, board)) {
        std::fprintf(stderr, "postrix: not a node number: %s (a node is 0 or more, NODE@BOARD for one of several boards)\n",
                     wire::PrintableText(nodeText).c_str());
        return 2;
    }
    const FoundDoors found = FindRunningDoors(target);
    std::vector<RunningDoor> matching;
    for (const RunningDoor& d : found.doors)
        if (nodeText.empty() || (d.node == wanted && OnBoard(d, board))) matching.push_back(d);
    if (matching.size() != 1) {
        if (matching.empty()) {
            SayNoDoor(found, nodeText.empty() ? "" : " as node " + wire::PrintableText(nodeText), target);
        } else if (nodeText.empty()) {
            std::puts("Several doors are running; name the node: postrix --attach NODE");
            PrintDoorList(matching, stdout);
        } else {
            std::printf("Node %u runs on several boards; name one: postrix --attach %u@BOARD\n", wanted, wanted);
            PrintDoorList(matching, stdout);
        }
        return 2;
    }
    const RunningDoor door = matching.front();
    const uint32_t node = door.node;
    const std::string path = door.path;
    bool full = false;
    Fd sock = door.answering ? ConnectToDoor(path, false, full) : Fd();
    pid_t pid = 0;
    if (!sock || !DoorOfTarget(sock.get(), target, pid)) {
        std::printf("Node %u is not answering (stopped, or busy); the door may go on.\n", node);
        return 1;
    }
    wire::Reader reader;
    wire::Hello hello;
    if (!SendAll(sock.get(), wire::Encode(wire::Type::kAttach, "")) || !ReadHello(sock.get(), reader, hello)) {
        std::fprintf(stderr, "postrix: node %u did not accept the viewer\n", node);
        return 1;
    }

    InstallViewerSignals();
    Viewer& v = V();
    if (!OpenTerminal(v)) {
        std::fprintf(stderr, "postrix: --attach needs a terminal it can draw on (TERM and cursor addressing)\n");
        return 1;
    }
    const End end = Run(v, sock.get(), reader);
    // After a message sent in part, a goodbye would be read as its rest.
    if (end != End::kNotTaking) SendAll(sock.get(), wire::EncodeBye());
    sock.Reset();
    Restore();
    switch (end) {
        case End::kDetached:
            std::printf("Detached from node %u; the door goes on.\n", node);
            return 0;
        case End::kClosed: {
            // No goodbye: the door was killed, or it dropped this viewer for
            // falling behind and still runs.
            const Fd again = ConnectToDoor(path, false, full);
            if (again || full) {
                std::printf("Node %u stopped sending to this terminal (it fell behind); the door goes on.\n", node);
                return 1;
            }
            std::printf("The door on node %u has ended.\n", node);
            return 0;
        }
        case End::kDoorEnded:
            std::printf("The door on node %u has ended.\n", node);
            return 0;
        case End::kNotTaking:
            std::printf("Node %u took no keys for %lld s (stopped, or busy); detached, the door may go on.\n", node,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kSendWait).count()));
            return 1;
        case End::kSignal:
            break;
    }
    return 1;
}

}  // namespace pc
