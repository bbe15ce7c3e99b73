/*
 * Keeps one fixed list of board descriptions and derives the lookup by kind, the list of kinds and
 * the guide's markdown from it, so the three cannot disagree. The list is built at the first call
 * and not changed afterwards. Each row either carries its find and write procedures or a reason
 * for refusal with both pointers null, and the functions below tell the two sorts apart by
 * `refused` alone.
 */
#include "userbase/board_table.h"

#include "core/text_rules.h"
#include "userbase/board_kinds.h"

namespace ub {

namespace {

// Shared by the envy, talisman and enigma rows. It is text for the guide and does no locking
// itself, so it has to be kept in step with what their write procedures do.
constexpr const char* kSqliteLock = "SQLite's own: one BEGIN IMMEDIATE ... COMMIT, waiting for a busy database";

}  // namespace

const std::vector<BoardRow>& Boards() {
    // The rows are filled by position, in the order of BoardRow's fields. Many neighbouring fields
    // are plain strings, so two swapped by mistake still compile and only show up in the wrong
    // column.
    static const std::vector<BoardRow> boards = {
        {"wwiv", "wwiv:/wwiv/data", {"user.lst"}, false,
         "`user.lst`, record N at N x 1024",
         "DOOR.SYS line 52 (the board's `msgpost`)",
         "DOOR.SYS line 16",
         "SL, the byte at 584",
         "at once for the board's SL checks (it re-reads the record after the door); "
         "the SL table's limits from the next logon",
         "flock(LOCK_EX) on the whole user.lst, as the board takes it",
         nullptr, false, nullptr, FindWwiv, WriteWwiv},
        {"mystic", "mystic:/mystic/data", {"users.dat"}, false,
         "`users.dat` (1.10 layout), record N at (N-1) x 1536",
         "DOOR.SYS line 52 (the board's `Posts`)",
         "DOOR.SYS line 16",
         "`Security`, 16 bits at 921",
         "at once for the board's security checks (it re-reads the record after the door); "
         "the level's limits from the next logon",
         "none: the board takes no lock and waits while the door runs",
         nullptr, false, nullptr, FindMystic, WriteMystic},
        {"envy", "envy:/envy/data:/envy/msgs", {"users.sqlite3", "msgbases.toml"}, true,
         "`users.sqlite3`, `msgbases.toml`",
         "messages whose sender is the login name (case aside) in every local and echomail base "
         "`msgbases.toml` lists: its `file` under the second directory, subdirectories included, `.jhr`",
         "`details` 'total-calls'",
         "every `details` row (uid, 'seclevel'), one inserted if there is none",
         "at once (the board reads the level at every check); the lists of bases from the next logon",
         kSqliteLock,
         nullptr, false, nullptr, FindEnvy, WriteSecLevelAttribute},
        {"talisman", "talisman:/talisman/data", {"users.sqlite3", "call_log.sqlite3"}, false,
         "`users.sqlite3`, `call_log.sqlite3`",
         "SUM(msgpost) of `calllog` for the username",
         "COUNT(*) of `calllog` for the username",
         "every `details` row (uid, 'seclevel'), one inserted if there is none; a record with no 'seclevel' "
         "row but the older 'sec_level' (an older Talisman, which reads that): its 'sec_level' rows",
         "at the caller's next call (the board keeps the level for the session)",
         kSqliteLock,
         nullptr, false, nullptr, FindTalisman, WriteTalisman},
        {"enigma", "enigma:/enigma-bbs/db", {"user.sqlite3"}, false,
         "`user.sqlite3`",
         "the property 'post_count'",
         "the property 'login_count'",
         "the properties 'postrix_level' (the level's name) and 'postrix_level_number'",
         "at the caller's next login (the board loads properties at login)",
         kSqliteLock,
         nullptr, true, " ,]", FindEnigma, WriteEnigma},
        {"magicka", "", {}, false, "", "", "", "", "", "",
         "the board writes the whole user row back from memory when the caller leaves, "
         "so a level the door wrote would be lost",
         false, nullptr, nullptr, nullptr},
    };
    return boards;
}

// A refused board is found too, so that its reason can be told: look at `refused` before calling
// find or write, which are null in such a row. The pointer leads into the static list and stays
// valid while the program runs.
const BoardRow* BoardNamed(const std::string& kind) {
    const std::string wanted = text::Upper(text::Trim(kind));
    for (const BoardRow& b : Boards())
        if (wanted == text::Upper(b.name)) return &b;
    return nullptr;
}

std::string UsableKinds() {
    std::string out;
    // The separator goes before each name but the first, giving "wwiv, mystic, envy, talisman,
    // enigma" from the rows above; magicka is left out by its reason.
    for (const BoardRow& b : Boards())
        if (b.refused == nullptr) out += (out.empty() ? "" : ", ") + std::string(b.name);
    return out;
}

std::string BoardTableMarkdown() {
    std::string out =
        "| Kind | `UserBase` line | Files | Posts | Logons | Field changed | The board honours it | Lock shared |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (const BoardRow& b : Boards()) {
        if (b.refused != nullptr) {
            // The reason takes the second column and six empty cells follow, which keeps the row
            // at the header's eight.
            out += "| `" + std::string(b.name) + "` | refused: " + b.refused + " | | | | | | |\n";
            continue;
        }
        // The texts go in unescaped, so a '|' in one of them would split its cell and shift the
        // columns after it.
        out += "| `" + std::string(b.name) + "` | `" + b.example + "` | " + b.filesText + " | " + b.posts + " | " +
               b.logons + " | " + b.level + " | " + b.honoured + " | " + b.lock + " |\n";
    }
    return out;
}

}  // namespace ub
