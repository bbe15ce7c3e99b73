// postrix --setup KIND BOARD_DIR [--door-dir DIR]: reads the board's own
// files, writes one door directory for it (owned by the board's user),
// prints what to add to the board's configuration to run the door at every
// logon, and ends with postrix --check on what it wrote. It edits nothing of
// the board's configuration.
#pragma once

#include "framework/command_line.h"

// Exit status: 0 written and the check says the call would run; 1 refused,
// nothing written; 2 a usage error; 3 written, but the check did not pass
// or could not be run (the report says why and how to check later).
int RunBoardSetup(const CommandLine& line);
