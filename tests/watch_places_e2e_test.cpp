// Finding the doors to watch wherever they put their sockets: a board run
// by a service manager without a runtime directory and a sysop's login with
// one, root watching another user's doors, a sysop account let in through
// the board's watch group, and a /tmp directory someone else made first.
// The doors and viewers run as users no account has (the tests run as root).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/socket_address.h"
#include "support/board.h"
#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/watch_board.h"

namespace {

using namespace std::chrono_literals;
using namespace watch_test;
constexpr auto npos = std::string::npos;
constexpr const char* kDetach = "\x1d";

// The door as a board under a service manager runs it: as `user`, with no
// runtime directory.
DoorOptions AsService(const Board& b, uid_t uid, gid_t gid) {
    b.GiveTo(uid, gid);
    DoorOptions o = b.UnderForkpty();
    o.env = {{"XDG_RUNTIME_DIR", ""}};
    o.uid = static_cast<int>(uid);
    o.gid = static_cast<int>(gid);
    return o;
}

#define REQUIRE_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "running doors and viewers as other users needs root"

TEST(WatchPlacesE2E, ADoorWithoutARuntimeDirectoryIsFoundFromALoginWithOneAndByRoot) {
    REQUIRE_ROOT();
    UnusedUser board;
    Board b;
    DoorProcess door(AsService(b, board.uid(), board.uid()));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    struct stat st {};
    ASSERT_EQ(lstat(board.TmpPlace().c_str(), &st), 0) << "the door did not use /tmp";

    // The sysop's ssh login as the board's user has a runtime directory.
    const std::map<std::string, std::string> login = b.Env();
    const std::string own = ListOutput(login, {}, board.Launcher());
    EXPECT_NE(own.find("JOHN CALLER"), npos) << own;
    EXPECT_NE(own.find(std::to_string(door.pid())), npos) << own;

    // Root names the user, by number; the doors of root are others.
    const std::string uid = std::to_string(board.uid());
    const std::string byRoot = ListOutput(login, {"--user", uid});
    EXPECT_NE(byRoot.find("JOHN CALLER"), npos) << byRoot;
    {
        PtyProcess viewer({"--attach", "1", "--user", uid}, login, 24, 80);
        ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER")) << Replay(viewer.Output()).Dump();
        viewer.Send(kDetach);
        EXPECT_EQ(viewer.Wait(10s), 0);
    }

    // Anyone else naming that user is shown nothing of it, and told why.
    UnusedUser stranger;
    PtyProcess peek({"--list", "--user", uid}, {}, 24, 100, "", stranger.Launcher());
    EXPECT_EQ(peek.Wait(10s), 0);
    EXPECT_EQ(peek.Output().find("JOHN CALLER"), npos) << peek.Output();
    EXPECT_NE(peek.Output().find(board.TmpPlace() + ": open neither to you nor to a group of yours"), npos)
        << peek.Output();
    PtyProcess attach({"--attach", "1", "--user", uid}, {}, 24, 80, "", stranger.Launcher());
    EXPECT_EQ(attach.Wait(10s), 2);
    EXPECT_EQ(attach.Output().find("JOHN CALLER"), npos);

    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    // With no door, it says where it looked.
    const std::string none = ListOutput(login, {}, board.Launcher());
    EXPECT_NE(none.find("No door is running."), npos) << none;
    for (const std::string& place : {b.runtime.path() + "/postrix", "/run/user/" + uid + "/postrix", board.TmpPlace()})
        EXPECT_NE(none.find(place), npos) << place << " not named in\n" << none;
    // A user given by name; one that does not exist is refused.
    PtyProcess named({"--list", "--user", "root"}, {}, 24, 100);
    EXPECT_EQ(named.Wait(10s), 0) << named.Output();
    PtyProcess nobody({"--list", "--user", "no-such-user-here"}, {}, 24, 100);
    EXPECT_EQ(nobody.Wait(10s), 2);
    EXPECT_NE(nobody.Output().find("no user no-such-user-here"), npos) << nobody.Output();
}

TEST(WatchPlacesE2E, ASysopAccountInTheWatchGroupWatchesABoardRunAsItsOwnUser) {
    REQUIRE_ROOT();
    UnusedUser board;
    UnusedUser sysop;
    UnusedUser stranger;
    const gid_t group = board.uid();  // the board user's own group, as a board's wrapper names it
    Board b;
    DoorOptions o = AsService(b, board.uid(), group);
    o.env["POSTRIX_WATCH_GROUP"] = std::to_string(group);
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();

    // Open to the group for looking and connecting, never for changing.
    struct stat st {};
    ASSERT_EQ(lstat(board.TmpPlace().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(st.st_gid, group);
    const std::string socket = NodeSocket(board.TmpPlace(), "1", b.dir.path(), b.bbsName);
    ASSERT_EQ(lstat(socket.c_str(), &st), 0) << socket;
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, group);

    // The sysop's own account has the group as a supplementary one only.
    const std::string uid = std::to_string(board.uid());
    const std::string list = ListOutput({}, {"--user", uid}, sysop.Launcher({group}));
    EXPECT_NE(list.find("JOHN CALLER"), npos) << list;
    {
        PtyProcess viewer({"--attach", "1", "--user", uid}, {}, 24, 80, "", sysop.Launcher({group}));
        ASSERT_TRUE(ShowsText(viewer, "JOHN CALLER")) << Replay(viewer.Output()).Dump();
        viewer.Send("\x1b[A");  // Up: five minutes more, as the sysop
        viewer.WaitFor([](const std::string&) { return false; }, 300ms);  // sent before the detach is read
        viewer.Send(kDetach);
        EXPECT_EQ(viewer.Wait(10s), 0);
    }
    // Outside the group: nothing to see, and a connection made anyway (a
    // link in a watch place of its own, and a capability past the
    // permissions) is turned away by the door.
    EXPECT_EQ(ListOutput({}, {"--user", uid}, stranger.Launcher()).find("JOHN CALLER"), npos);
    TempDir strangerRuntime;
    const std::string strangerPlace = strangerRuntime.path() + "/postrix";
    ASSERT_EQ(mkdir(strangerPlace.c_str(), 0700), 0);
    ASSERT_EQ(symlink(socket.c_str(), (strangerPlace + socket.substr(socket.rfind('/'))).c_str()), 0);
    for (const std::string& p : {strangerRuntime.path(), strangerPlace})
        ASSERT_EQ(chown(p.c_str(), stranger.uid(), stranger.uid()), 0);
    std::vector<std::string> past = stranger.Launcher();
    past.insert(past.end(), {"--inh-caps=+dac_override", "--ambient-caps=+dac_override"});
    const std::string forced = ListOutput({{"XDG_RUNTIME_DIR", strangerRuntime.path()}}, {}, past);
    EXPECT_EQ(forced.find("JOHN CALLER"), npos) << forced;

    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    const std::string log = b.dir.Exists("JAMBEX.ERR") ? b.dir.Read("JAMBEX.ERR") : "";
    EXPECT_NE(log.find("refused a viewer of uid " + std::to_string(stranger.uid())), npos) << log;
    EXPECT_EQ(log.find("refused a viewer of uid " + std::to_string(sysop.uid())), npos) << log;
    EXPECT_GE(b.MinutesWrittenBack(), 64) << "the group's viewer key did not count";
}

TEST(WatchPlacesE2E, AWatchGroupTheBoardsUserIsNotInLeavesTheCallWatchedByThatUser) {
    REQUIRE_ROOT();
    UnusedUser board;
    UnusedUser other;
    Board b;
    DoorOptions o = AsService(b, board.uid(), board.uid());
    o.env["POSTRIX_WATCH_GROUP"] = std::to_string(other.uid());
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    const std::string list = ListOutput(b.Env(), {}, board.Launcher());
    EXPECT_NE(list.find("JOHN CALLER"), npos) << list;
    struct stat st {};
    ASSERT_EQ(lstat(board.TmpPlace().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(RandomPlaces(board.uid()).empty());
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(b.dir.Read("JAMBEX.ERR").find("not open to group " + std::to_string(other.uid())), npos)
        << b.dir.Read("JAMBEX.ERR");
}

// Runs the viewer as root with root's own watch places hidden under empty
// ones (in a mount namespace of its own): what root is told when none of
// its own doors runs, whatever else runs as root on this machine.
std::vector<std::string> RootWithoutDoorsOfItsOwn() {
    return {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
            "for d in /tmp/postrix-0 /tmp/postrix-0.* /run/user/0/postrix; do"
            " if [ -d \"$d\" ]; then mount -t tmpfs -o mode=0700 none \"$d\" || exit 125; fi; done; exec \"$0\" \"$@\""};
}

TEST(WatchPlacesE2E, RootFindingNoDoorOfItsOwnIsToldWhoseDoorsRunAndAboutUser) {
    REQUIRE_ROOT();
    UnusedUser board;
    Board b;
    DoorProcess door(AsService(b, board.uid(), board.uid()));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    const std::string uid = std::to_string(board.uid());
    const std::string list = ListOutput({}, {}, RootWithoutDoorsOfItsOwn());
    PtyProcess attach({"--attach", "1"}, {}, 24, 200, "", RootWithoutDoorsOfItsOwn());
    EXPECT_EQ(attach.Wait(10s), 2);
    for (const std::string& out : {list, attach.Output()}) {
        EXPECT_NE(out.find("No door is running"), npos) << out;
        EXPECT_NE(out.find("Doors of other users are running: "), npos) << out;
        EXPECT_NE(out.find("uid " + uid), npos) << out;
        EXPECT_NE(out.find("--user USER"), npos) << out;
    }
    // Named, the user's doors are shown, and nothing more is said.
    const std::string named = ListOutput({}, {"--user", uid}, RootWithoutDoorsOfItsOwn());
    EXPECT_NE(named.find("JOHN CALLER"), npos) << named;
    EXPECT_EQ(named.find("other users"), npos) << named;
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    const std::string after = ListOutput({}, {}, RootWithoutDoorsOfItsOwn());
    EXPECT_NE(after.find("No door is running."), npos) << after;
    EXPECT_EQ(after.find("uid " + uid + ")"), npos) << after;
    EXPECT_EQ(after.find("uid " + uid + ";"), npos) << after;
    EXPECT_NE(after.find("postrix --list --user USER"), npos) << after;
}

// Two boards of one user, one opening its watching to a group and one not:
// both are watched by their user in the usual place, and the second one's
// note is written at its first call only.
TEST(WatchPlacesE2E, ABoardWithoutTheWatchGroupSharesItsUsersPlace) {
    REQUIRE_ROOT();
    UnusedUser board;
    const gid_t group = board.uid();
    Board grouped("1", "ALICE CALLER", "GROUPED BBS");
    DoorOptions go = AsService(grouped, board.uid(), group);
    go.env["POSTRIX_WATCH_GROUP"] = std::to_string(group);
    DoorProcess first(go);
    ASSERT_TRUE(first.AnswerAnsiProbe());
    ASSERT_TRUE(first.WaitCaller("CONTINUE", 10s)) << first.CallerOutput();
    struct stat st {};
    ASSERT_EQ(lstat(board.TmpPlace().c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0750u);

    Board plain("2", "BOB CALLER", "PLAIN BBS");
    for (int call = 1; call <= 2; ++call) {
        plain.dir.Write("DOOR.SYS", board::Join(DoorSys("2", "BOB CALLER")));
        DoorProcess second(AsService(plain, board.uid(), board.uid()));
        ASSERT_TRUE(second.AnswerAnsiProbe());
        ASSERT_TRUE(second.WaitCaller("CONTINUE", 10s)) << second.CallerOutput();
        const std::string socket = NodeSocket(board.TmpPlace(), "2", plain.dir.path(), plain.bbsName);
        ASSERT_EQ(lstat(socket.c_str(), &st), 0) << "call " << call << ": not in the usual place";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(RandomPlaces(board.uid()).empty()) << "call " << call;
        const std::string list = ListOutput({}, {}, board.Launcher());
        EXPECT_NE(list.find("ALICE CALLER"), npos) << list;
        EXPECT_NE(list.find("BOB CALLER"), npos) << list;
        second.SendCaller("\r");
        EXPECT_EQ(second.Wait(), 0);
    }
    const std::string log = plain.dir.Read("JAMBEX.ERR");
    const std::string note = "watch: node 2: " + board.TmpPlace() + " is open to group " + std::to_string(group);
    EXPECT_NE(log.find(note), npos) << log;
    EXPECT_EQ(log.find(note), log.rfind(note)) << "written at every call:\n" << log;
    EXPECT_EQ(log.find("passed over"), npos) << log;
    first.SendCaller("\r");
    EXPECT_EQ(first.Wait(), 0);
}

// A socket of `path` that listens and takes no connection: a door that does not answer.
int StuckListener(const std::string& path, std::vector<int>& clients) {
    const std::optional<pc::SocketAddress> addr = pc::UnixSocketAddress(path);
    if (!addr) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(fd, addr->get(), addr->length) != 0 || chmod(path.c_str(), 0777) != 0 || listen(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    for (int i = 0; i < 16; ++i) {  // its queue filled up
        const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        clients.push_back(c);
        if (connect(c, addr->get(), addr->length) != 0) break;
    }
    return fd;
}

// Any local user may make /tmp/postrix-<uid>.<anything>, a newline and the
// terminal's own controls included: --list and --attach show such a name as
// text on the sysop's terminal, as they show the boards' and callers' names.
TEST(WatchPlacesE2E, NamesOthersChoseReachTheSysopsTerminalAsText) {
    REQUIRE_ROOT();
    UnusedUser sysop;
    UnusedUser attacker;
    const std::string forged = "\x1b]0;OWNED\x07\x1b[2J\nNode  PID     Caller FORGED";
    const std::string shown = "?]0;OWNED??[2J?Node  PID     Caller FORGED";
    const std::string theirs = sysop.TmpPlace() + "." + forged;
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), attacker.uid(), attacker.uid()), 0);
    const auto plain = [&](const std::string& out, const char* what) {
        EXPECT_EQ(out.find('\x1b'), npos) << what << "\n" << out;
        EXPECT_EQ(out.find('\x07'), npos) << what << "\n" << out;
        EXPECT_EQ(out.find("\nNode  PID     Caller FORGED"), npos) << what << "\n" << out;
        EXPECT_EQ(out.find("\nNode FORGED"), npos) << what << "\n" << out;
    };
    const std::string list = ListOutput({}, {}, sysop.Launcher());
    plain(list, "--list");
    EXPECT_NE(list.find("Passed over " + sysop.TmpPlace() + "." + shown + ": owned by uid " +
                        std::to_string(attacker.uid()) + ", not by uid " + std::to_string(sysop.uid()) + "."),
              npos)
        << list;
    PtyProcess attach({"--attach"}, {}, 24, 100, "", sysop.Launcher());
    EXPECT_EQ(attach.Wait(10s), 2);
    plain(attach.Output(), "--attach");
    EXPECT_NE(attach.Output().find("No door is running."), npos) << attach.Output();
    EXPECT_NE(attach.Output().find(shown + ": owned by uid"), npos) << attach.Output();

    // A place of the sysop's own with such a name, and a door there that does not answer.
    const std::string own = sysop.TmpPlace() + ".\x1b[2J\n" + std::string(20, 'x');
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), sysop.uid(), sysop.uid()), 0);
    std::vector<int> clients;
    const int stuck = StuckListener(own + "/node1.0000000a", clients);
    ASSERT_GE(stuck, 0);
    const std::string stalled = ListOutput({}, {}, sysop.Launcher());
    plain(stalled, "a door not answering");
    EXPECT_NE(stalled.find("Not answering"), npos) << stalled;
    EXPECT_NE(stalled.find(".?[2J?" + std::string(20, 'x') + "/node1.0000000a"), npos) << stalled;
    for (const int c : clients) close(c);
    close(stuck);

    // The board's name and directory and the caller's name, as a door tells them.
    Board b("1", "JOHN\x1b]0;OWNED\x07 CALLER", "RIVER\x1b[2JSIDE");
    const std::filesystem::path boardDir = b.dir.path() + "/\x1b[2J\nNode FORGED";
    ASSERT_TRUE(std::filesystem::create_directory(boardDir));
    for (const auto& e : std::filesystem::directory_iterator(b.dir.path()))
        if (e.path() != boardDir) std::filesystem::rename(e.path(), boardDir / e.path().filename());
    DoorOptions o = b.UnderForkpty();
    o.workDir = boardDir;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();
    const std::string named = ListOutput(b.Env());
    plain(named, "names from a door");
    EXPECT_NE(named.find(std::to_string(door.pid())), npos) << named;
    EXPECT_NE(named.find("RIVER?[2JSIDE"), npos) << named;
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
}

// What someone else leaves at /tmp/postrix-<uid> before the board's first call.
struct Hijack {
    const char* name;
    void (*make)(const std::string& place, const std::string& attackers, uid_t attacker);
};

void PrintTo(const Hijack& h, std::ostream* os) { *os << h.name; }

class WatchHijackedPlace : public ::testing::TestWithParam<Hijack> {};

TEST_P(WatchHijackedPlace, TheDoorIsWatchedFromAPlaceOfItsOwn) {
    REQUIRE_ROOT();
    UnusedUser board;
    UnusedUser attacker;
    TempDir attackers;  // a directory of the attacker's
    ASSERT_EQ(chown(attackers.path().c_str(), attacker.uid(), attacker.uid()), 0);
    GetParam().make(board.TmpPlace(), attackers.path(), attacker.uid());
    struct stat before {};
    ASSERT_EQ(lstat(board.TmpPlace().c_str(), &before), 0);

    Board b;
    DoorProcess door(AsService(b, board.uid(), board.uid()));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("CONTINUE", 10s)) << door.CallerOutput();

    const std::vector<std::string> own = RandomPlaces(board.uid());
    ASSERT_EQ(own.size(), 1u) << "no place of the door's own";
    struct stat st {};
    ASSERT_EQ(lstat(own[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, board.uid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string list = ListOutput(b.Env(), {}, board.Launcher());
    EXPECT_NE(list.find("JOHN CALLER"), npos) << list;
    EXPECT_NE(ListOutput({}, {"--user", std::to_string(board.uid())}).find("JOHN CALLER"), npos);

    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    // The attacker's things are left as they were, and nothing went into them.
    struct stat after {};
    ASSERT_EQ(lstat(board.TmpPlace().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, attacker.uid());
    EXPECT_TRUE(std::filesystem::is_empty(attackers.path()));
    EXPECT_NE(b.dir.Read("JAMBEX.ERR").find("passed over " + board.TmpPlace()), npos) << b.dir.Read("JAMBEX.ERR");

    // The next call takes the same place.
    b.dir.Write("DOOR.SYS", board::Join(DoorSys()));
    b.GiveTo(board.uid(), board.uid());
    DoorProcess next(AsService(b, board.uid(), board.uid()));
    ASSERT_TRUE(next.AnswerAnsiProbe());
    ASSERT_TRUE(next.WaitCaller("CONTINUE", 10s));
    EXPECT_EQ(RandomPlaces(board.uid()), own);
    next.SendCaller("\r");
    EXPECT_EQ(next.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    TakenFirst, WatchHijackedPlace,
    ::testing::Values(
        Hijack{"Directory",
               [](const std::string& place, const std::string&, uid_t attacker) {
                   ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
                   ASSERT_EQ(chown(place.c_str(), attacker, attacker), 0);
               }},
        Hijack{"OpenDirectory",
               [](const std::string& place, const std::string&, uid_t attacker) {
                   ASSERT_EQ(mkdir(place.c_str(), 0777), 0);
                   ASSERT_EQ(chmod(place.c_str(), 0777), 0);
                   ASSERT_EQ(chown(place.c_str(), attacker, attacker), 0);
               }},
        Hijack{"Symlink",
               [](const std::string& place, const std::string& attackers, uid_t attacker) {
                   ASSERT_EQ(symlink(attackers.c_str(), place.c_str()), 0);
                   ASSERT_EQ(lchown(place.c_str(), attacker, attacker), 0);
               }},
        Hijack{"File",
               [](const std::string& place, const std::string&, uid_t attacker) {
                   const int fd = open(place.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                   ASSERT_GE(fd, 0);
                   close(fd);
                   ASSERT_EQ(chown(place.c_str(), attacker, attacker), 0);
               }}),
    [](const ::testing::TestParamInfo<Hijack>& param) { return std::string(param.param.name); });

}  // namespace
