// The door's side of watching a node: a listening UNIX socket in the
// private watch directory, viewers of this user (or root, or a member of
// the watch group) accepted on it,
// the screen sent to them and their keys taken as the sysop's. The door
// never waits on a viewer: sends do not block, a viewer that falls behind
// gets only the latest screen, and one that reads nothing for 10 s is
// dropped. Failures come back as values; the door then runs unwatched.
#pragma once

#include <cstdint>
#include <string>

#include "watch/watch_directory.h"

namespace pc {

// What --list shows of a running door.
struct WatchStatus {
    std::string callerName;
    int16_t securityLevel = 0;
    int16_t minutesLeft = 0;
    int16_t minutesInDoor = 0;
    std::string activity;
};

// Who the door is to its viewers: the node as the board gave it, and the
// board (its configuration's directory and BBS name), so that two boards
// with a node of the same number are watched apart.
struct WatchIdentity {
    uint32_t node = 0;
    std::string boardName;
    std::string boardDirectory;
    WatchGroup group;  // also let in: members of this group
};

// Starts listening. False with `problem` set when there is no socket (no
// usable directory, another live door on that node of that board, ...).
// `passedOver` tells of watch directories refused on the way either way.
// `notice`, said once for the board and the directory (not at every call):
// the directory is open to a group this door's watching is not.
bool WatchOpen(const WatchIdentity& identity, std::string& problem, std::string& passedOver, std::string& notice);
// Says goodbye to the viewers, closes and removes the socket; safe to call
// more than once and from every end.
void WatchClose();

// Asked whenever a viewer or a list query connects.
void SetWatchStatusSource(WatchStatus (*source)());
// Told about connections refused for their user id (for the error log).
void SetWatchNoticeSink(void (*sink)(const std::string& text));

}  // namespace pc
