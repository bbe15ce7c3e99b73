#include "app/board_setup_boards.h"

#include "core/text_rules.h"
#include "userbase/board_table.h"

namespace setup {

namespace {

// What the setup adds to a board's row.
struct SetupColumns {
    const char* kind;
    const char* doorsUnder;
    int closingPause;
    bool wwivWrapper;
    ReadBoard read;
    LogonSteps steps;
    const char* alsoWhyNot;  // for a refused board: what else stands in the way
};

// Each board clears the screen as soon as the door ends, so the ratio
// screen needs a pause of its own on all of them.
constexpr SetupColumns kColumns[] = {
    {"wwiv", "doors/postrix", 5, true, ReadWwiv, WwivSteps, nullptr},
    {"mystic", "doors/postrix", 5, false, ReadMystic, MysticSteps, nullptr},
    {"envy", "doors/postrix", 5, false, ReadEnvy, EnvySteps, nullptr},
    {"talisman", "doors/postrix", 5, false, ReadTalisman, TalismanSteps, nullptr},
    {"enigma", "doors/postrix", 5, false, ReadEnigma, EnigmaSteps, nullptr},
    {"magicka", "doors/postrix", 5, false, nullptr, nullptr,
     "and it writes 0 on DOOR.SYS line 52 for every caller and keeps no post counter, so there is no ratio to "
     "measure either. Postrix cannot enforce a ratio on Magicka"},
    // Not a user-base kind: the board takes the level back from DOOR.SYS.
    {"synchronet", "xtrn/postrix", 5, false, ReadSynchronet, SynchronetSteps, nullptr},
};

const SetupColumns* ColumnsOf(const std::string& kind) {
    for (const SetupColumns& c : kColumns)
        if (kind == c.kind) return &c;
    return nullptr;
}

SetupBoard RowOf(const std::string& kind, const char* refused) {
    const SetupColumns* c = ColumnsOf(kind);
    SetupBoard b{kind, "", "doors/postrix", 5, false, nullptr, nullptr};
    if (c != nullptr) b = {kind, "", c->doorsUnder, c->closingPause, c->wwivWrapper, c->read, c->steps};
    if (refused != nullptr) {
        b.whyNot = kind + ": " + refused + (c != nullptr && c->alsoWhyNot != nullptr ? std::string("; ") + c->alsoWhyNot : "") + ".";
    } else if (b.read == nullptr) {
        b.whyNot = kind + ": --setup does not know this board's own files; set it up by hand (the sysop guide's recipe)";
    }
    return b;
}

}  // namespace

const std::vector<SetupBoard>& SetupBoards() {
    static const std::vector<SetupBoard> boards = [] {
        std::vector<SetupBoard> rows;
        for (const ub::BoardRow& row : ub::Boards()) rows.push_back(RowOf(row.name, row.refused));
        if (ub::BoardNamed("synchronet") == nullptr) rows.push_back(RowOf("synchronet", nullptr));
        return rows;
    }();
    return boards;
}

const SetupBoard* FindSetupBoard(const std::string& kind) {
    for (const SetupBoard& b : SetupBoards())
        if (text::Upper(kind) == text::Upper(b.kind)) return &b;
    return nullptr;
}

std::string SetupKindList() {
    std::string list;
    for (const SetupBoard& b : SetupBoards()) list += (list.empty() ? "" : ", ") + b.kind;
    return list;
}

}  // namespace setup
