// Finding a user's running doors for a viewer: every socket where doors put
// them, each asked for its hello at once. Shared by --list and --attach.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "os/fd.h"
#include "watch/watch_directory.h"
#include "watch/watch_wire.h"

namespace pc {

// How long a door has to greet a viewer before it counts as not answering.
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

// The user whose doors are wanted.
struct WatchTarget {
    uid_t uid = 0;
    std::string name;  // as given and filtered, for messages
    bool named = false;  // by --user
};

// The user named (a name or a uid), or this one; false (after saying why
// on standard error) when there is none.
bool ResolveWatchTarget(const std::string& user, WatchTarget& target);

struct FoundDoors {
    std::vector<RunningDoor> doors;  // by board, then node
    WatchPlaces places;
};

// Every door of the target that has a socket where doors put them, asked
// all at once: a door that does not answer holds the search up by
// kHelloWait at most, however many there are. Stale sockets of this user
// are removed.
FoundDoors FindRunningDoors(const WatchTarget& target);

// Starts a connection without waiting; none when nothing listens there,
// with `full` set when a door listens but has taken no connection for a
// while (stopped, say). A socket that refuses (its door is gone) is removed
// with `removeStale`.
Fd ConnectToDoor(const std::string& path, bool removeStale, bool& full);
// Whether the socket's far end runs as the target; its process id.
bool DoorOfTarget(int fd, const WatchTarget& target, pid_t& pid);

// The other users with a door running in their usual watch places, for
// root, who sees them only with --user.
std::vector<uid_t> OtherUsersWithDoors();

// A board's tag as --list shows it and --attach NODE@TAG takes it.
std::string BoardTagText(uint32_t tag);

}  // namespace pc
