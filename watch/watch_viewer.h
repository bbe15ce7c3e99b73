// The viewer's side of watching a node: `--list` and `--attach [NODE]`.
// Both return the process's exit code.
#pragma once

#include <string>

namespace pc {

// One line per running door of this user; stale sockets are removed.
int WatchList();
// Draws the node's screen on this terminal and sends its keys to the door
// as the sysop's, until Ctrl-] or the door's end. An empty node: the only
// running door.
int WatchAttach(const std::string& node);

}  // namespace pc
