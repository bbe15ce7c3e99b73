// Where the sockets of watched nodes live: directories of one user that
// nobody else can have made or changed. A door puts its socket in
//   $POSTRIX_WATCH_DIR          when that is set: that one only (made when
//                               missing), and a viewer looks only there,
//   $XDG_RUNTIME_DIR/postrix/   when that variable names a directory (not
//                               for a group: nobody else can pass through it),
//   else /tmp/postrix-<uid>/,
//   or when that one is not fit, /tmp/postrix-<uid>.XXXXXX/: a directory of
//                               random name the door made itself (someone
//                               else may have made the one above); a later
//                               door takes one it finds.
// A directory is used only when it is a real directory (not a link) owned by
// the user with no access for others, and for group access only the watch
// group's (a door without one also takes its user's directory that gives a
// group only looking in: its socket there is its user's alone); a directory
// that fails is never repaired, only passed over.
// A viewer looks in every one of these, /run/user/<uid>/postrix/ included
// for the login that has a runtime directory the door did not.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// The group a door opens watching to (POSTRIX_WATCH_GROUP), when any.
struct WatchGroup {
    bool set = false;
    gid_t gid = 0;
};

// POSTRIX_WATCH_DIR: the one place, for the doors and the viewers alike
// (a sysop with several boards of one user keeps their calls apart); empty
// when not set.
std::string NamedWatchDirectory();

// A group named by name or number; false with `problem` set when there is none.
bool ResolveWatchGroup(const std::string& text, WatchGroup& group, std::string& problem);

// The door's directory, made when missing; empty with `problem` saying why
// when none can be used. `passedOver` tells of the places refused on the way.
// A door without a group may use its user's directory that another board's
// door opened to its group (for looking in, never writing): `shared` is
// then that group.
std::string OpenWatchDirectory(const WatchGroup& group, std::string& problem, std::string& passedOver,
                               WatchGroup& shared);

// Every directory where a door of `uid` may have its socket and the viewer
// can look, and what it looked at (for a listing that finds nothing).
struct WatchPlaces {
    std::vector<std::string> directories;  // usable, each once
    std::vector<std::string> lookedIn;     // every place looked at
    std::vector<std::string> problems;     // places that exist but were refused
};
WatchPlaces FindWatchDirectories(uid_t uid);
// The other users that have watch places of their usual names in /tmp or
// /run/user (none when POSTRIX_WATCH_DIR names the one place).
std::vector<uid_t> OtherWatchUsers();

// A node number as a board gives it: decimal digits only, 0 to 4294967295.
bool ParseWatchNode(const std::string& text, uint32_t& node);

// The socket of a node of a board in a directory; empty when the path would
// not fit a socket address (it is never shortened).
std::string WatchSocketPath(const std::string& directory, uint32_t node, uint32_t board);
// A name WatchSocketPath gives: "node", the node and, after a dot, the
// board's tag in eight hex digits (without one: a door of before boards).
bool WatchSocketName(const char* name, uint32_t& node, uint32_t& board, bool& hasBoard);

}  // namespace pc
