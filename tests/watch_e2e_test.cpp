// Watching a running door from another terminal, as a sysop does on a Linux
// board: the door started under forkpty on the caller's 80 x 24 pty (so it
// has no console of its own), `--list` and `--attach` on terminals of their
// own, keys from the viewer, detaching, the door's end, other users, viewers
// that stop reading; and the door's own console on small and resized terminals.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <map>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "watch/watch_wire.h"
#include "os/socket_address.h"
#include "support/board.h"
#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "support/watch_board.h"

namespace {

using namespace std::chrono_literals;
using namespace watch_test;
constexpr auto npos = std::string::npos;

// Waits until the caller's screen shows `text` (echoes come a character at a time).
bool CallerSees(DoorProcess& door, const std::string& text, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        if (board::CallerScreen(door.CallerOutput()).Find(text) != 0) return true;
        door.Collect(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

constexpr const char* kUp = "\x1b[A";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kDetach = "\x1d";

TEST(WatchE2E, AViewerSeesTheCallAndSteersItAsTheSysopsKeyboard) {
    Board b;
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();

    const std::string list = ListOutput(b);
    EXPECT_NE(list.find("Node"), npos) << list;
    EXPECT_NE(list.find("JOHN CALLER"), npos) << list;
    EXPECT_NE(list.find("prompt"), npos) << list;
    EXPECT_NE(list.find(std::to_string(door.pid())), npos) << list;

    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER")) << Replay(viewer.Output()).Dump();
    PtyProcess second({"--attach"}, b.Env(), 30, 100);  // the only door: no node needed
    ASSERT_TRUE(ShowsText(second, "HOME=Help", 10s, 30, 100)) << Replay(second.Output(), 30, 100).Dump();

    {
        // Rows 1-23 are the caller's screen, cell by cell; row 24 the first bar line.
        const VtScreen vt = Replay(viewer.Output());
        const board::CallerScreen caller(door.CallerOutput());
        for (int r = 1; r <= 23; ++r) {
            EXPECT_EQ(vt.Row(r), caller.Row(r)) << "row " << r << "\n" << vt.Dump();
            for (int c = 1; c <= 80; ++c)
                if (vt.Row(r)[c - 1] != ' ') {
                    ASSERT_EQ(vt.Attr(r, c), caller.Attr(r, c)) << r << "," << c;
                }
        }
        EXPECT_EQ(vt.Row(24).substr(0, 2), "1 ");
        EXPECT_EQ(vt.Attr(24, 1), 0x4E);  // the node in yellow on red
        EXPECT_NE(vt.Row(24).find("(38400E) JOHN CALLER"), npos) << vt.Row(24);
        EXPECT_EQ(vt.Attr(24, 10), 0x70);
        EXPECT_TRUE(vt.Unknown().empty()) << vt.Unknown().front();
        // A larger terminal shows all 25 rows at the top left.
        const VtScreen big = Replay(second.Output(), 30, 100);
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(big.Row(r).substr(0, 80), vt.Row(r)) << r;
        EXPECT_EQ(big.Row(24).substr(80), std::string(20, ' '));
        EXPECT_NE(big.Row(25).find("Sec(0)=20"), npos) << big.Row(25);
    }

    // On 24 rows the help lines show their second line, the function keys.
    viewer.Send(kHome);
    ASSERT_TRUE(ShowsText(viewer, "F10=Chat")) << Replay(viewer.Output()).Dump();
    viewer.Send(kHome);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER"));
    // The shell runs only at the console: the viewer is told so.
    viewer.Send(kF5);
    ASSERT_TRUE(ShowsText(viewer, "The shell is only available at the sysop's console"));

    // Two Up arrows: ten minutes more, from either viewer.
    viewer.Send(kUp);
    second.Send(kUp);

    // A chat typed in the viewer reaches the caller.
    viewer.Send(kF10);
    ASSERT_TRUE(door.WaitCaller("Sysop CHAT Active", 10s));
    ASSERT_TRUE(ShowsText(viewer, "Sysop CHAT Active"));
    viewer.Send("hello from the viewer\r");
    ASSERT_TRUE(CallerSees(door, "hello from the viewer")) << board::CallerScreen(door.CallerOutput()).Dump();
    viewer.Send("\x1b");  // Esc ends the chat
    ASSERT_TRUE(door.WaitCaller("Sysop CHAT Ended", 10s));
    viewer.Send("\r");  // the chat's own "press enter"

    // Ctrl-] detaches: the viewer ends, the door goes on.
    viewer.Send(kDetach);
    EXPECT_EQ(viewer.Wait(10s), 0);
    // Attributes and cursor given back, the line below the 24 rows it drew.
    EXPECT_NE(viewer.Output().find("\x1b[?25h\x1b[24;1H\r\nDetached from node 1; the door goes on."), npos)
        << viewer.Output().substr(viewer.Output().size() > 200 ? viewer.Output().size() - 200 : 0);
    EXPECT_FALSE(door.HasEnded());

    door.SendCaller("\r");  // past the title's prompt to the end of the call
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(second.Wait(10s), 0);
    EXPECT_NE(second.Output().find("The door on node 1 has ended."), npos) << second.Output();
    const int minutes = b.MinutesWrittenBack();
    EXPECT_TRUE(minutes >= 69 && minutes <= 71) << minutes;
    struct stat st {};
    EXPECT_NE(lstat(b.Socket(1).c_str(), &st), 0) << "socket left behind";
}


// On 80 x 24 the second status row is hidden: a level or time key shows it
// in place of the first for a while, then the first is back.
TEST(WatchE2E, ATimeOrLevelKeyShowsTheHiddenStatusRowBriefly) {
    Board b;
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER")) << Replay(viewer.Output()).Dump();
    const auto rowShows = [](const std::string& text) {
        return [text](const std::string& out) { return Replay(out).Row(24).find(text) != npos; };
    };

    viewer.Send("\x1b[C");  // Right: the level up by one
    ASSERT_TRUE(viewer.WaitFor(rowShows("Sec(0)=21"), 10s)) << Replay(viewer.Output()).Dump();
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(viewer.WaitFor(rowShows("JOHN CALLER"), 10s)) << Replay(viewer.Output()).Dump();
    EXPECT_GE(std::chrono::steady_clock::now() - shown, 1s);  // 3 s, less what the test took to see it
    viewer.Send(kUp);  // 5 minutes more
    EXPECT_TRUE(viewer.WaitFor(rowShows("Sec(0)=21"), 10s)) << Replay(viewer.Output()).Dump();
    viewer.Send(kDetach);
    EXPECT_EQ(viewer.Wait(10s), 0);
}

TEST(WatchE2E, OnlyItsOwnUserOrRootMayWatch) {
    Board b;
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    // Another user who can reach the socket (a link in a watch directory of
    // its own, and a capability that passes the permissions of ours) is
    // still turned away by its uid.
    TempDir strangerRuntime;
    const std::string strangerDir = strangerRuntime.path() + "/postrix";
    ASSERT_EQ(mkdir(strangerDir.c_str(), 0700), 0);
    ASSERT_EQ(symlink(b.Socket(1).c_str(), (strangerDir + b.Socket(1).substr(b.Socket(1).rfind('/'))).c_str()), 0);
    ASSERT_EQ(chown(strangerRuntime.path().c_str(), 4321, 4321), 0);
    ASSERT_EQ(chown(strangerDir.c_str(), 4321, 4321), 0);
    PtyProcess stranger({"--attach", "1"}, {{"XDG_RUNTIME_DIR", strangerRuntime.path()}}, 24, 80, "",
                        {"/usr/bin/setpriv", "--reuid=4321", "--regid=4321", "--clear-groups",
                         "--inh-caps=+dac_override", "--ambient-caps=+dac_override"});
    // Its viewer asks the socket for its door's user too: not its own, so
    // it finds no door of its own there.
    EXPECT_EQ(stranger.Wait(10s), 2);
    EXPECT_NE(stranger.Output().find("No door is running as node 1."), npos) << stranger.Output();
    EXPECT_EQ(stranger.Output().find("JOHN CALLER"), npos);
    EXPECT_NE(door.CallerOutput().find("CONTINUE"), npos);

    // A viewer that sends anything but keys is closed; unknown keys do nothing.
    const int fd = ConnectRaw(b.Socket(1));
    ASSERT_GE(fd, 0);
    const std::string attach = pc::wire::Encode(pc::wire::Type::kAttach, "");
    const std::string junk = pc::wire::EncodeKey(std::string("\0\x99", 2)) + pc::wire::EncodeKey("\x03") +
                             pc::wire::Encode(pc::wire::Type::kFrame, std::string(10, 'x'));
    ASSERT_EQ(write(fd, attach.data(), attach.size()), static_cast<ssize_t>(attach.size()));
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    EXPECT_TRUE(ReadsToEnd(fd, 5s)) << "a viewer sending a frame was not closed";
    close(fd);

    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(b.dir.Read("JAMBEX.ERR").find("refused a viewer of uid 4321"), npos) << b.dir.Read("JAMBEX.ERR");
    EXPECT_EQ(b.MinutesWrittenBack() >= 59 && b.MinutesWrittenBack() <= 60, true);
}

// The socket goes with the door at every end.
struct EndCase {
    const char* name;
    void (*end)(DoorProcess&);
    bool errorReport = false;  // a FIFO for a title file: the error report ends the door
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WatchEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(WatchEnds, RemoveTheSocketAndTellTheViewer) {
    Board b;
    if (GetParam().errorReport) {
        for (const char* title : {"title.scr", "title.bbs"}) {
            std::filesystem::remove(b.dir.File(title));
            ASSERT_EQ(mkfifo(b.dir.File(title).c_str(), 0644), 0);
        }
    }
    DoorOptions o = b.UnderForkpty();
    DoorProcess door(o);
    const std::string socket = b.Socket(1);
    struct stat st {};
    for (int i = 0; i < 100 && lstat(socket.c_str(), &st) != 0; ++i) door.Collect(50ms);
    ASSERT_EQ(lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((b.runtime.path() + "/postrix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER"));
    // Answered only now: the error report ends the door right after it, and
    // the viewer must have been let in first.
    ASSERT_TRUE(door.AnswerAnsiProbe());
    GetParam().end(door);
    EXPECT_EQ(door.Wait(), 0);
    // The error report ends the door before the title: nothing was shown.
    EXPECT_EQ(door.CallerOutput().find("CONTINUE") == npos, GetParam().errorReport) << door.CallerOutput();
    if (GetParam().errorReport) {
        EXPECT_NE(b.dir.Read("JAMBEX.ERR").find("ERROR #"), npos);
    }
    EXPECT_NE(lstat(socket.c_str(), &st), 0) << "socket left behind";
    EXPECT_EQ(viewer.Wait(10s), 0);
    EXPECT_NE(viewer.Output().find("The door on node 1 has ended."), npos);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, WatchEnds,
    ::testing::Values(
        EndCase{"Goodbye", [](DoorProcess& d) { d.WaitCaller("CONTINUE", 10s); d.SendCaller("\r"); }},
        EndCase{"HangUp", [](DoorProcess& d) { d.WaitCaller("CONTINUE", 10s); d.CloseCaller(); }},
        EndCase{"Sigterm", [](DoorProcess& d) { d.WaitCaller("CONTINUE", 10s); d.Signal(SIGTERM); }},
        EndCase{"ErrorReport", [](DoorProcess&) {}, true}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// A socket file with nothing listening on it.
bool LeaveStaleSocket(const std::string& path) {
    const std::optional<pc::SocketAddress> addr = pc::UnixSocketAddress(path);
    if (!addr) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = bind(fd, addr->get(), addr->length) == 0;
    close(fd);
    return bound;
}

TEST(WatchE2E, StaleLiveAndUnusableSockets) {
    Board b;
    const std::string directory = b.runtime.path() + "/postrix";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_TRUE(LeaveStaleSocket(b.Socket(1)));  // a door that died without cleaning up
    DoorProcess first(b.UnderForkpty());
    ASSERT_TRUE(first.AnswerAnsiProbe());
    ASSERT_TRUE(first.WaitCaller("CONTINUE", 10s));
    EXPECT_NE(ListOutput(b).find(std::to_string(first.pid())), npos) << "stale socket not replaced";

    // A second door given the same node of the same board (its
    // configuration beside the first one's) runs unwatched and says why.
    Board other;
    b.dir.Write("second.cfg", board::ConfigText(other.dir.File("DOOR.SYS")));
    DoorOptions o = other.UnderForkpty();
    o.args = {b.dir.File("second.cfg"), "FD"};
    o.env = b.Env();
    DoorProcess second(o);
    ASSERT_TRUE(second.AnswerAnsiProbe());
    ASSERT_TRUE(second.WaitCaller("CONTINUE", 10s));
    const std::string list = ListOutput(b);
    EXPECT_NE(list.find(std::to_string(first.pid())), npos) << list;
    EXPECT_EQ(list.find(std::to_string(second.pid())), npos) << list;
    second.SendCaller("\r");
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(other.dir.Read("JAMBEX.ERR").find("another door is running as node 1"), npos);
    EXPECT_NE(ListOutput(b).find(std::to_string(first.pid())), npos) << "the second door took the first one's socket";
    first.SendCaller("\r");
    EXPECT_EQ(first.Wait(), 0);
    ASSERT_TRUE(LeaveStaleSocket(b.Socket(7)));  // skipped by --list, and removed
    EXPECT_NE(ListOutput(b).find("No door is running."), npos);
    struct stat gone {};
    EXPECT_NE(lstat(b.Socket(7).c_str(), &gone), 0);

    // A directory open to others is refused, never repaired; the call goes on.
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    DoorProcess third(b.UnderForkpty());
    ASSERT_TRUE(third.AnswerAnsiProbe());
    ASSERT_TRUE(third.WaitCaller("CONTINUE", 10s));
    struct stat st {};
    EXPECT_NE(lstat(b.Socket(1).c_str(), &st), 0);
    third.SendCaller("\r");
    EXPECT_EQ(third.Wait(), 0);
    EXPECT_NE(b.dir.Read("JAMBEX.ERR").find("open to group or others"), npos);
    ASSERT_EQ(stat(directory.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(WatchE2E, NoWatchTurnsTheSocketOff) {
    Board b;
    DoorOptions o = b.UnderForkpty();
    o.env["POSTRIX_NO_WATCH"] = "1";
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    struct stat st {};
    EXPECT_NE(lstat(b.Socket(1).c_str(), &st), 0);
    EXPECT_NE(ListOutput(b).find("No door is running."), npos);
    PtyProcess viewer({"--attach"}, b.Env(), 24, 80);
    EXPECT_EQ(viewer.Wait(10s), 2);
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
}


TEST(WatchE2E, ANamedWatchPlaceIsTheOnlyPlaceOfItsDoorsAndViewers) {
    Board b;
    Board neighbour;  // another board's door of this user, in its own place
    const std::string named = b.runtime.path() + "/boards/one";
    ASSERT_EQ(mkdir((b.runtime.path() + "/boards").c_str(), 0700), 0);
    std::map<std::string, std::string> env = b.Env();
    env["POSTRIX_WATCH_DIR"] = named;
    DoorOptions o = b.UnderForkpty();
    o.env = env;
    DoorProcess door(o);
    DoorProcess other(neighbour.UnderForkpty());
    for (DoorProcess* d : {&door, &other}) {
        ASSERT_TRUE(d->AnswerAnsiProbe());
        ASSERT_TRUE(d->WaitCaller("CONTINUE", 10s)) << d->CallerOutput();
    }
    struct stat st {};
    ASSERT_EQ(lstat(NodeSocket(named, "1", b.dir.path(), b.bbsName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(lstat(named.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(lstat(b.Socket(1).c_str(), &st), 0) << "the runtime directory was used too";
    const std::string list = ListOutput(env);
    EXPECT_NE(list.find(std::to_string(door.pid())), npos) << list;
    EXPECT_EQ(list.find(std::to_string(other.pid())), npos) << list;
    PtyProcess viewer({"--attach"}, env, 24, 80);  // the only door there: no "several doors"
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER")) << Replay(viewer.Output()).Dump();
    viewer.Send(kDetach);
    EXPECT_EQ(viewer.Wait(10s), 0);
    for (DoorProcess* d : {&door, &other}) {
        d->SendCaller("\r");
        EXPECT_EQ(d->Wait(), 0);
    }

    // A named place that is unfit is reported, never worked around: the call goes on unwatched.
    const std::string open = b.runtime.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    const std::string link = b.runtime.path() + "/link";
    ASSERT_EQ(symlink(named.c_str(), link.c_str()), 0);
    const struct {
        std::string place, why;
    } unfit[] = {{"watch", "POSTRIX_WATCH_DIR watch: not an absolute path"},
                 {open, open + ": open to group or others"},
                 {link, link + ": a symbolic link, not a directory"}};
    for (const auto& u : unfit) {
        Board c;
        DoorOptions co = c.UnderForkpty();
        co.env["POSTRIX_WATCH_DIR"] = u.place;
        DoorProcess d(co);
        ASSERT_TRUE(d.AnswerAnsiProbe()) << u.place;
        ASSERT_TRUE(d.WaitCaller("CONTINUE", 10s)) << u.place;
        const std::string none = ListOutput(co.env);
        EXPECT_NE(none.find("No door is running."), npos) << u.place << "\n" << none;
        d.SendCaller("\r");
        EXPECT_EQ(d.Wait(), 0) << u.place;
        EXPECT_NE(c.dir.Read("JAMBEX.ERR").find(u.why), npos) << c.dir.Read("JAMBEX.ERR");
        EXPECT_NE(lstat(c.Socket(1).c_str(), &st), 0) << u.place << ": the usual place was used instead";
    }
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "an unfit place was repaired";
}


// An ANSI title of about 1 MiB that moves the cursor: shown in one piece.
std::string BigTitle() {
    std::string text;
    for (int i = 1; text.size() < (1u << 20); ++i) {
        std::string line = "\x1b[1;3" + std::to_string(i % 8) + "mTITLE " + std::to_string(i) + "\x1b[C";
        while (line.size() < 79) line += static_cast<char>('a' + (line.size() + static_cast<size_t>(i)) % 26);
        text += line + "\r\n";
    }
    return text + "LAST LINE OF THE TITLE\r\n";
}

// Seconds from the ANSI answer to the title's last line at the caller; with
// `stuck`, a viewer attached that never reads. The door is left at its prompt.
double TitleSeconds(Board& b, DoorProcess& door, int& stuck) {
    if (stuck >= 0) {
        WaitForSocket(door, b.Socket(1));
        stuck = ConnectRaw(b.Socket(1), 4096);
        const std::string attach = pc::wire::Encode(pc::wire::Type::kAttach, "");
        EXPECT_EQ(write(stuck, attach.data(), attach.size()), static_cast<ssize_t>(attach.size()));
    }
    EXPECT_TRUE(door.WaitCaller("\x1b[6n", 10s));
    const auto start = std::chrono::steady_clock::now();
    door.SendCaller("\x1b[1;1R");
    EXPECT_TRUE(door.WaitCaller("LAST LINE OF THE TITLE", 60s));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(WatchE2E, AViewerThatStopsReadingHoldsUpNothing) {
    Board b;
    b.dir.Write("title.scr", BigTitle());
    int none = -1;
    DoorProcess alone(b.UnderForkpty());
    const double baseline = TitleSeconds(b, alone, none);
    alone.SendCaller("\r");
    ASSERT_EQ(alone.Wait(), 0);

    b.dir.Write("DOOR.SYS", board::Join(DoorSys()));
    int stuck = 0;
    DoorProcess door(b.UnderForkpty());
    const double watched = TitleSeconds(b, door, stuck);
    ASSERT_GE(stuck, 0);
    EXPECT_LT(watched, baseline * 3 + 1.0) << "with a viewer that never reads: " << watched
                                           << " s, alone: " << baseline << " s";

    // A chat the caller types into, one character at a time: a frame for the
    // stuck viewer at every step, far more than its socket holds.
    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER"));
    viewer.Send(kF10);
    ASSERT_TRUE(door.WaitCaller("Sysop CHAT Active", 10s));
    // Typed until the viewer's socket holds all it can (it stops growing).
    std::string typed;
    int queued = 0;
    int still = 0;
    for (int i = 0; i < 3000 && still < 30; ++i) {
        const std::string ch(1, static_cast<char>('a' + i % 26));
        typed += ch;
        door.SendCaller(ch);
        door.Collect(3ms);
        int now = 0;
        ioctl(stuck, FIONREAD, &now);
        still = now > 65536 && now == queued ? still + 1 : 0;
        queued = now;
    }
    ASSERT_EQ(still, 30) << "the viewer's socket never filled: " << queued;
    ASSERT_TRUE(CallerSees(door, typed.substr(typed.size() - 40)));
    ASSERT_TRUE(ShowsText(viewer, typed.substr(typed.size() - 40)));
    // Taking nothing for 10 s, it is dropped: what it holds ends in a close.
    const auto dropBy = std::chrono::steady_clock::now() + 12s;
    while (std::chrono::steady_clock::now() < dropBy) door.Collect(100ms);
    size_t held = 0;
    EXPECT_TRUE(ReadsToEnd(stuck, 3s, &held)) << "the stuck viewer was not dropped; it held " << held;
    close(stuck);

    viewer.Send("\x1b");
    ASSERT_TRUE(door.WaitCaller("Sysop CHAT Ended", 10s));
    viewer.Send("\r");
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(viewer.Wait(10s), 0);
}


// The door's own console, the caller on a socket.
DoorOptions WithConsole(const Board& b, int rows, int cols) {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = b.dir.path();
    o.env = b.Env();
    o.sysopTerminal = true;
    o.sysopRows = rows;
    o.sysopCols = cols;
    return o;
}

TEST(WatchE2E, TheConsoleOnEveryTerminalSize) {
    {
        Board b;
        DoorProcess door(WithConsole(b, 24, 80));
        ASSERT_TRUE(door.AnswerAnsiProbe());
        ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
        ASSERT_TRUE(SysopShows(door, 0, 24, 80, "CONTINUE"));
        const VtScreen vt = Replay(door.SysopOutput());
        const board::CallerScreen caller(door.CallerOutput());
        for (int r = 1; r <= 23; ++r) EXPECT_EQ(vt.Row(r), caller.Row(r)) << r << "\n" << vt.Dump();
        EXPECT_NE(vt.Row(24).find("(38400E) JOHN CALLER"), npos) << vt.Dump();
        EXPECT_TRUE(vt.Unknown().empty());
        door.SendCaller("\r");
        EXPECT_EQ(door.Wait(), 0);
    }
    Board b;
    DoorProcess door(WithConsole(b, 20, 60));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    ASSERT_TRUE(SysopShows(door, 0, 20, 60, "Needs a terminal of 80x24 or larger, this one is 60x20"))
        << Replay(door.SysopOutput(), 20, 60).Dump();
    EXPECT_EQ(Replay(door.SysopOutput(), 20, 60).Find("CONTINUE"), 0);
    door.SendSysop(kUp);  // keys still work on a terminal too small to draw on
    // Made larger, it is drawn at once: all 25 rows at the top left.
    const size_t before = door.SysopOutput().size();
    door.ResizeSysop(30, 100);
    ASSERT_TRUE(SysopShows(door, before, 30, 100, "Sec(0)=20")) << Replay(door.SysopOutput().substr(before), 30, 100).Dump();
    const VtScreen vt = Replay(door.SysopOutput().substr(before), 30, 100);
    EXPECT_NE(vt.Find("CONTINUE"), 0);
    EXPECT_NE(vt.Row(24).find("JOHN CALLER"), npos);
    EXPECT_EQ(vt.Row(26), std::string(100, ' '));
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_TRUE(b.MinutesWrittenBack() >= 64 && b.MinutesWrittenBack() <= 65) << b.MinutesWrittenBack();
}

// The door's console at the title prompt, then the sysop's terminal stops
// taking output and a sysop key (Home) gives the door something to draw.
void StallAtThePrompt(DoorProcess& door) {
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s));
    ASSERT_TRUE(door.WaitSysop("CONTINUE", 10s));
    door.StopReadingSysop();
    door.FillSysopOutput();
    door.Collect(200ms);
    door.FillSysopOutput();  // topped up: the kernel may have moved some on meanwhile
    door.SendSysop(kHome);
}

TEST(WatchE2E, AStalledSysopTerminalHoldsUpNeitherTheCallerNorASignal) {
    {
        Board b;
        DoorProcess door(WithConsole(b, 25, 80));
        struct stat before {};
        ASSERT_EQ(stat(b.dir.File("DOOR.SYS").c_str(), &before), 0);
        StallAtThePrompt(door);
        door.Signal(SIGTERM);
        EXPECT_EQ(door.Wait(10s), 0) << "SIGTERM did not end the door";
        struct stat after {};
        ASSERT_EQ(stat(b.dir.File("DOOR.SYS").c_str(), &after), 0);
        // Written back as a new file in its place, with the same values here.
        EXPECT_NE(after.st_ino, before.st_ino) << "the drop file was not written back";
    }
    Board b;
    DoorProcess door(WithConsole(b, 25, 80));
    StallAtThePrompt(door);
    // After 10 s of taking nothing the console is let go, its settings given back.
    const auto start = std::chrono::steady_clock::now();
    termios settings{};
    do {
        door.Collect(100ms);
        ASSERT_EQ(tcgetattr(door.SysopFd(), &settings), 0);
    } while ((settings.c_lflag & ICANON) == 0 && std::chrono::steady_clock::now() - start < 20s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(settings.c_lflag & ICANON, 0u) << "the terminal is still in the door's raw mode after " << seconds << " s";
    EXPECT_GT(seconds, 8.0) << "let go before it had 10 s to take something";
    door.ResumeReadingSysop();
    door.Collect(200ms);
    const size_t drawn = door.SysopOutput().size();

    door.SendCaller("\r");  // the call goes on to its end, shown to the caller only
    ASSERT_TRUE(door.WaitCaller("Thank You For Using", 15s));
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.SysopOutput().size(), drawn) << "drawn on after the console was let go";
}

// A caller who stops reading holds the door in a send for up to a minute;
// meanwhile the sysop's terminal is drawn on and a viewer is let in and
// shown the screen, as at any other wait.
TEST(WatchE2E, ASendTheCallerDoesNotTakeStillServesTheConsoleAndAViewer) {
    Board b;
    const std::string line(20000, 'x');
    std::string title;
    for (int i = 0; i < 40; ++i) title += line + "\r\n";
    b.dir.Write("title.scr", title);
    DoorProcess door(WithConsole(b, 25, 80));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller(std::string(100, 'x'), 10s));
    door.StopReadingCaller();
    const std::string shown(80, 'x');
    EXPECT_TRUE(SysopShows(door, 0, 25, 80, shown)) << Replay(door.SysopOutput(), 25, 80).Dump();

    PtyProcess viewer({"--attach", "1"}, b.Env(), 24, 80);
    EXPECT_TRUE(ShowsText(viewer, shown)) << Replay(viewer.Output()).Dump();
    EXPECT_FALSE(door.HasEnded());
    door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(10s), 0);
    EXPECT_EQ(viewer.Wait(10s), 0);
}

// --list fits a terminal of 80 columns, with a caller's name and a board's
// name as long as drop files and configurations carry them.
TEST(WatchE2E, TheListFitsEightyColumns) {
    const std::string caller = "BARTHOLOMEW JONATHAN QUINCY WORTHINGTON THE THIRD";
    Board b("1", caller, "The Riverside Bulletin Board System And Message Exchange Of The Valley");
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    const std::string list = ListOutput(b);
    ASSERT_NE(list.find(caller.substr(0, 25)), npos) << list;
    ASSERT_NE(list.find(std::to_string(door.pid())), npos) << list;
    size_t at = 0, lines = 0;
    while (at < list.size()) {
        const size_t end = std::min(list.find('\n', at), list.size());
        std::string line = list.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the pty's line end
        EXPECT_LE(line.size(), 80u) << line;
        at = end + 1;
        ++lines;
    }
    EXPECT_GE(lines, 3u) << list;  // the board, the heading and the door
}

}  // namespace
