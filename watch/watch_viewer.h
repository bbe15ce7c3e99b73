// The viewer's side of watching a node: `--list` and `--attach [NODE]`.
// Both return the process's exit code.
#pragma once

#include <string>

namespace pc {

// `user`: whose doors (a name or a uid); empty for this user's own. Root
// may name anyone; anyone else sees another user's doors only where they
// are open to a group of theirs.

// One line per running door of the user, under the board it runs for; a
// door that does not answer is shown as such. Stale sockets of this user
// are removed. None found: where it looked.
int WatchList(const std::string& user);
// Draws the node's screen on this terminal and sends its keys to the door
// as the sysop's, until Ctrl-] or the door's end. An empty node: the only
// running door. "NODE@BOARD" picks one of the boards that have that node;
// a bare NODE that several boards have lists them (exit status 2).
int WatchAttach(const std::string& node, const std::string& user);

}  // namespace pc
