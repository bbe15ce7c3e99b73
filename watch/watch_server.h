// The door's side of watching a node: a listening UNIX socket in the
// private watch directory, viewers of this user (or root) accepted on it,
// the screen sent to them and their keys taken as the sysop's. The door
// never waits on a viewer: sends do not block, a viewer that falls behind
// gets only the latest screen, and one that reads nothing for 10 s is
// dropped. Failures come back as values; the door then runs unwatched.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// What --list shows of a running door.
struct WatchStatus {
    std::string callerName;
    int16_t securityLevel = 0;
    int16_t minutesLeft = 0;
    int16_t minutesInDoor = 0;
    std::string activity;
};

// Starts listening as `node`. False with `problem` set when there is no
// socket (an unusable directory, another live door on that node, ...).
bool WatchOpen(int node, std::string& problem);
// Says goodbye to the viewers, closes and removes the socket; safe to call
// more than once and from every end.
void WatchClose();

// Asked whenever a viewer or a list query connects.
void SetWatchStatusSource(WatchStatus (*source)());
// Told about connections refused for their user id (for the error log).
void SetWatchNoticeSink(void (*sink)(const std::string& text));

}  // namespace pc
