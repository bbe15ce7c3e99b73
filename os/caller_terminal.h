// Whether the door's controlling terminal belongs to the caller. A board
// may start the door on the caller's own pseudo-terminal or serial device;
// that terminal must never become the sysop's console, whatever the drop
// file says about the call.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct CallerLineIds {
    std::vector<int> fds;              // descriptors of the caller's connection
    std::vector<std::string> devices;  // device paths the caller's line is (or may be) on
};

// True when /dev/tty is the terminal of one of the caller's descriptors or
// one of the devices (or is no terminal at all); a device that cannot be
// compared counts as the caller's, so a doubt never opens the console.
bool ControllingTerminalIsCallersLine(const CallerLineIds& caller);

}  // namespace pc
