// The last step of postrix --setup: postrix --check on the configuration it
// wrote, run as the board's user would run it (in a node's directory, with
// PCBNODE set, as the wrapper runs the door), in a child process that
// takes the board user's identity when the setup runs as root.
#pragma once

#include <string>

#include "app/board_setup_door_dir.h"

namespace setup {

struct CheckRun {
    int status = -1;    // the check's exit status; -1 when it could not be run
    std::string as;     // whom it ran as, for the report
    std::string problem;
};

CheckRun RunCheckAsBoardUser(const std::string& configPath, const std::string& nodeDir, int node,
                             const FileOwner& owner);

// This program's own path, for running it again.
std::string OwnProgram();

}  // namespace setup
