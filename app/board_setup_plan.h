// What postrix --setup writes for a board: postrix.cfg from the board's
// facts, the wrapper(s) the board runs, a link to this program beside them
// (the wrapper runs the postrix beside it first), the node directories and
// the title files where the board's drop file points.
#pragma once

#include <string>
#include <vector>

#include "app/board_setup_boards.h"
#include "app/board_setup_door_dir.h"

namespace setup {

struct SetupPlan {
    std::string configPath;             // doorDir/postrix.cfg
    std::string wrapper;                // what the board runs
    std::vector<std::string> subdirs;   // node1 ... nodeN, relative
    std::vector<PlannedFile> files;
};

SetupPlan PlanDoorFiles(const SetupBoard& board, const BoardFacts& facts, const std::string& doorDir,
                        const std::string& program);

// postrix.cfg's text: the framework's lines, the ten settings, ClosingPause
// and, where the board needs it, UserBase.
std::string ConfigText(const SetupBoard& board, const BoardFacts& facts);

}  // namespace setup
