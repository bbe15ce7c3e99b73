#include "app/board_setup_boards.h"

#include "core/text_rules.h"

namespace setup {

const std::vector<SetupBoard>& SetupBoards() {
    // Each board clears the screen as soon as the door ends, so the ratio
    // screen needs a pause of its own on all of them.
    static const std::vector<SetupBoard> boards = {
        {"wwiv", nullptr, "doors/postrix", 5, true, ReadWwiv, WwivSteps},
        {"synchronet", nullptr, "xtrn/postrix", 5, false, ReadSynchronet, SynchronetSteps},
        {"mystic", nullptr, "doors/postrix", 5, false, ReadMystic, MysticSteps},
        {"envy", nullptr, "doors/postrix", 5, false, ReadEnvy, EnvySteps},
        {"talisman", nullptr, "doors/postrix", 5, false, ReadTalisman, TalismanSteps},
        {"enigma", nullptr, "doors/postrix", 5, false, ReadEnigma, EnigmaSteps},
        {"magicka",
         "Magicka writes the caller's whole user row back from memory when the caller leaves, so any level the "
         "door set during the call is undone; and it writes 0 on DOOR.SYS line 52 for every caller and keeps no "
         "post counter, so there is no ratio to measure. Postrix cannot enforce a ratio there.",
         "doors/postrix", 5, false, nullptr, nullptr},
    };
    return boards;
}

const SetupBoard* FindSetupBoard(const std::string& kind) {
    for (const SetupBoard& b : SetupBoards())
        if (text::Upper(kind) == text::Upper(b.kind)) return &b;
    return nullptr;
}

std::string SetupKindList() {
    std::string list;
    for (const SetupBoard& b : SetupBoards()) list += (list.empty() ? "" : ", ") + std::string(b.kind);
    return list;
}

}  // namespace setup
