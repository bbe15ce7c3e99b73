// A board with a DOOR.SYS caller for the watching tests, and what they use
// around it: the door under forkpty as a board runs it, --list, the
// screens viewers draw, raw clients of a node's socket, and users of the
// system the tests do not otherwise have.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace watch_test {

// A DOOR.SYS caller below the ratio on `node`, 60 minutes left: the door
// shows the title and waits at its prompt for 30 s.
std::vector<std::string> DoorSys(const std::string& node = "1", const std::string& name = "JOHN CALLER");

// A door's socket in `directory`: named by the node and by the board, the
// directory of its configuration with the BBS name in it.
std::string NodeSocket(const std::string& directory, const std::string& node, const std::string& configDir,
                       const std::string& bbsName);

struct Board {
    TempDir dir;
    TempDir runtime;  // XDG_RUNTIME_DIR: each test's sockets on their own
    std::string bbsName;

    explicit Board(const std::string& node = "1", const std::string& caller = "JOHN CALLER",
                   const std::string& bbs = "");
    std::map<std::string, std::string> Env() const { return {{"XDG_RUNTIME_DIR", runtime.path()}}; }
    std::string Socket(int node) const { return Socket(std::to_string(node)); }
    std::string Socket(const std::string& node) const {
        return NodeSocket(runtime.path() + "/postrix", node, dir.path(), bbsName);
    }
    int MinutesWrittenBack() const;
    // As a board runs a door: the caller's pty is its controlling terminal.
    DoorOptions UnderForkpty() const;
    // The board's files and the runtime directory given to another user.
    void GiveTo(uid_t uid, gid_t gid) const;
};

VtScreen Replay(const std::string& bytes, int rows = 24, int cols = 80);
bool ShowsText(PtyProcess& p, const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10), int rows = 24, int cols = 80);
std::string ListOutput(const std::map<std::string, std::string>& env, const std::vector<std::string>& extra = {},
                       const std::vector<std::string>& launcher = {});
inline std::string ListOutput(const Board& b) { return ListOutput(b.Env()); }

// A client of the node's socket driven by the test itself; -1 when it
// cannot connect.
int ConnectRaw(const std::string& path, int receiveBuffer = 0);
// Reads until the far end closes (true) or nothing comes for `quiet`.
bool ReadsToEnd(int fd, std::chrono::milliseconds quiet, size_t* total = nullptr);
// Waits until a socket is at `path`.
bool WaitForSocket(DoorProcess& door, const std::string& path);

// A uid and gid no account has, for the test's while: its watch places in
// /tmp are removed at the end.
class UnusedUser {
public:
    UnusedUser();
    ~UnusedUser();
    UnusedUser(const UnusedUser&) = delete;
    UnusedUser& operator=(const UnusedUser&) = delete;
    uid_t uid() const { return uid_; }
    std::string TmpPlace() const { return "/tmp/postrix-" + std::to_string(uid_); }
    // setpriv's arguments to run a program as this user, in these groups too.
    std::vector<std::string> Launcher(const std::vector<gid_t>& groups = {}) const;

private:
    uid_t uid_ = 0;
};

// The fallback directories /tmp/postrix-<uid>.XXXXXX of a user.
std::vector<std::string> RandomPlaces(uid_t uid);

}  // namespace watch_test
