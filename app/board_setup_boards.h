// The boards postrix --setup knows: every board of the user-base table
// (userbase/board_table), each with what the setup adds for it (where the
// door goes beside the board's own doors, the closing pause that suits it,
// which wrapper the board runs, the board's reader and logon steps), and
// Synchronet, which takes the level back from the drop file and so has no
// user-base row. A board the door cannot serve carries the reason instead.
#pragma once

#include <string>
#include <vector>

#include "app/board_setup_kinds.h"

namespace setup {

struct SetupBoard {
    std::string kind;
    std::string whyNot;       // set: the door cannot keep a level there; nothing is set up
    const char* doorsUnder;   // the default door directory, under the board's directory
    int closingPause;         // seconds the ratio screen stays up before the board clears it
    bool wwivWrapper;         // runs wwiv-postrix.sh, which mends door.sys line 1 first
    ReadBoard read;
    LogonSteps steps;
};

const std::vector<SetupBoard>& SetupBoards();
// The row for kind (any case), or nullptr.
const SetupBoard* FindSetupBoard(const std::string& kind);
// "wwiv, mystic, ..." for messages.
std::string SetupKindList();

}  // namespace setup
