/*
 * Sets up a board's files in temporary directories, starts the door's binary on them and looks at
 * the result from outside. Board writes the configuration and DOOR.SYS first; its directory and
 * BBS name then determine the socket path that the raw client helpers use. What viewers draw is
 * judged by replaying their bytes on a VtScreen. UnusedUser picks a free uid whose launcher
 * arguments run the binary as that user.
 */
#include "support/watch_board.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "os/fd.h"
#include "os/socket_address.h"
#include "support/board.h"
#include "watch/watch_wire.h"

namespace watch_test {

using namespace std::chrono_literals;

std::vector<std::string> DoorSys(const std::string& node, const std::string& name) {
    return {"COM1:", "38400", "8", node, "38400", "Y", "N", "N", "N", name,  // 1-10
            "SPRINGFIELD", "555-1212", "555-1213", "SECRET", "20",
            "100", "12-01-26", "3600", "60", "GR",  // 11-20
            "24", "N", "1,2,3", "1", "12-31-99", "5", "Z", "3", "10", "0",  // 21-30
            "9999", "01-01-70", "./", "./", "SAM SYSOP", "JOHNNY", "00:00", "Y", "N", "N",  // 31-40
            "7", "0", "12-01-26", "13:00", "12:00", "9999", "0", "100", "2000", "Likes ANSI",  // 41-50
            "4", "0"};
}

// The board tag is taken over the resolved path, so a symlink to the directory gives the same
// name; if realpath fails, the path is used as given. Node "1" gives "/node1." and eight hex
// digits.
std::string NodeSocket(const std::string& directory, const std::string& node, const std::string& configDir,
                       const std::string& bbsName) {
    char* real = realpath(configDir.c_str(), nullptr);
    const std::string resolved = real != nullptr ? real : configDir;
    std::free(real);
    char tag[16];
    std::snprintf(tag, sizeof tag, ".%08x", pc::wire::BoardTag(bbsName, resolved));
    return directory + "/node" + node + tag;
}

// A given BBS name must also replace the second line of postrix.cfg, since bbsName feeds the tag
// in Socket().
Board::Board(const std::string& node, const std::string& caller, const std::string& bbs)
    : bbsName(bbs.empty() ? board::kBbsName : bbs) {
    board::WriteDoorFiles(dir, "DOOR.SYS");
    if (!bbs.empty()) {
        std::vector<std::string> lines = board::Lines(dir.Read("postrix.cfg"));
        lines[1] = bbs;
        dir.Write("postrix.cfg", board::Join(lines));
    }
    dir.Write("DOOR.SYS", board::Join(DoorSys(node, caller)));
}

int Board::MinutesWrittenBack() const { return std::stoi(board::Lines(dir.Read("DOOR.SYS"))[18]); }

DoorOptions Board::UnderForkpty() const {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.env = Env();
    o.caller = CallerLine::kPty;
    o.callerIsControllingTerminal = true;
    return o;
}

void Board::GiveTo(uid_t uid, gid_t gid) const {
    // The recursive iterator leaves out its starting directory, so that is changed by itself;
    // lchown changes a symlink, not its target.
    for (const std::string& top : {dir.path(), runtime.path()}) {
        EXPECT_EQ(chown(top.c_str(), uid, gid), 0) << top;
        for (const auto& e : std::filesystem::recursive_directory_iterator(top))
            EXPECT_EQ(lchown(e.path().c_str(), uid, gid), 0) << e.path();
    }
}

VtScreen Replay(const std::string& bytes, int rows, int cols) {
    VtScreen vt(rows, cols);
    vt.Feed(bytes);
    return vt;
}

// Replays from a blank screen at each check, so text drawn in pieces between cursor moves is still
// found; rows and cols should match the viewer's terminal.
bool ShowsText(PtyProcess& p, const std::string& text, std::chrono::milliseconds timeout, int rows, int cols) {
    return p.WaitFor([&](const std::string& out) { return Replay(out, rows, cols).Find(text) != 0; }, timeout);
}

std::string ListOutput(const std::map<std::string, std::string>& env, const std::vector<std::string>& extra,
                       const std::vector<std::string>& launcher) {
    std::vector<std::string> args = {"--list"};
    args.insert(args.end(), extra.begin(), extra.end());
    PtyProcess list(args, env, 24, 100, "", launcher);
    EXPECT_EQ(list.Wait(10s), 0) << list.Output();
    return list.Output();
}

// On success the caller owns the descriptor and closes it.
int ConnectRaw(const std::string& path, int receiveBuffer) {
    const std::optional<pc::SocketAddress> addr = pc::UnixSocketAddress(path);
    if (!addr) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (connect(fd, addr->get(), addr->length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The quiet time starts anew after each chunk, so it doesn't bound the whole wait. A read error
// counts as the end too, and total is added to, not reset.
bool ReadsToEnd(int fd, std::chrono::milliseconds quiet, size_t* total) {
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return true;
        if (total != nullptr) *total += static_cast<size_t>(n);
    }
}

bool WaitForSocket(DoorProcess& door, const std::string& path) {
    struct stat st {};
    // At most 200 rounds of 20 ms, about 4 s.
    for (int i = 0; i < 200 && lstat(path.c_str(), &st) != 0; ++i) door.Collect(20ms);
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> RandomPlaces(uid_t uid) {
    std::vector<std::string> found;
    // The closing dot keeps uid 6100 from matching places of 61000.
    const std::string prefix = "postrix-" + std::to_string(uid) + ".";
    const pc::Dir dir(opendir("/tmp"));
    if (!dir) return found;
    while (const dirent* e = readdir(dir.get()))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) found.push_back(std::string("/tmp/") + e->d_name);
    return found;
}

namespace {

void RemovePlaces(uid_t uid) {
    // Takes errors without throwing, as this runs in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all("/tmp/postrix-" + std::to_string(uid), ignored);
    for (const std::string& p : RandomPlaces(uid)) std::filesystem::remove_all(p, ignored);
}

}  // namespace

UnusedUser::UnusedUser() {
    // Spread by process id: tests of other runs pick others at the same time.
    static uid_t next = 61000 + static_cast<uid_t>(getpid() % 1000) * 4;
    // Process 12345 starts at 61000 + 345 * 4 = 62380. A uid with places already in /tmp is passed
    // over, so the destructor removes none that were there before.
    for (uid_t candidate = next;; ++candidate) {
        struct stat st {};
        if (getpwuid(candidate) == nullptr && lstat(("/tmp/postrix-" + std::to_string(candidate)).c_str(), &st) != 0 &&
            RandomPlaces(candidate).empty()) {
            uid_ = candidate;
            next = candidate + 1;
            break;
        }
    }
}

UnusedUser::~UnusedUser() { RemovePlaces(uid_); }

// The gid is the uid's number. Groups 5 and 100 give "--groups=5,100"; with none, the test's own
// groups are dropped.
std::vector<std::string> UnusedUser::Launcher(const std::vector<gid_t>& groups) const {
    std::vector<std::string> l = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(uid_)};
    if (groups.empty()) {
        l.push_back("--clear-groups");
    } else {
        std::string list;
        for (const gid_t g : groups) list += (list.empty() ? "" : ",") + std::to_string(g);
        l.push_back("--groups=" + list);
    }
    return l;
}

}  // namespace watch_test
