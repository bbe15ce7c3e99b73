// `postrix --attach [NODE]`: a running door's screen on this terminal, and
// this terminal's keys to the door as the sysop's.
#pragma once

#include <string>

namespace pc {

// Draws the node's screen on this terminal and sends its keys to the door
// as the sysop's, until Ctrl-] or the door's end. An empty node: the only
// running door. "NODE@BOARD" picks one of the boards that have that node;
// a bare NODE that several boards have lists them (exit status 2). `user`
// as for WatchList. Returns the exit code.
int WatchAttach(const std::string& node, const std::string& user);

}  // namespace pc
