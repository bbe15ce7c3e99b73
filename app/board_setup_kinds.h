// What postrix --setup learns from a board's own files, and each board's
// reader of them and its steps for running the door at every logon. The
// per-board files (board_setup_<board>.cpp) share this header; the table
// that ties a kind to them is board_setup_boards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace setup {

// A level for the door's settings and where it came from ("config.json
// newusersl", or why the board keeps none).
struct Level {
    int64_t value = 0;
    std::string from;
};

struct BoardFacts {
    std::string root;            // the board's directory, absolute
    std::string ownerFile;       // the board file whose owner is the board's user
    std::string bbsName;
    std::string sysopName;
    std::string dropPattern;     // configuration line 1, %PCBNODE% for the node
    std::string userBase;        // the UserBase setting; empty: the drop file alone
    std::string titleDir;        // where the title files go; empty: each node's directory
    std::string titleWhy;        // which drop-file line points there
    Level reduced, normal, excellent, exempt;
    int nodes = 4;               // node directories made ahead of the first call
    bool activityLog = true;
    bool dropOnlyDuringCall = false;
    std::string dropWhen;        // when the board writes (and removes) the drop file
    std::vector<std::string> found;  // what was read where, for the report
    std::vector<std::string> notes;  // what the sysop should know
};

// Where the door is being put, for the steps that name it.
struct DoorPlace {
    std::string dir;      // the door directory, absolute
    std::string wrapper;  // the command the board runs, absolute
};

// Reads the board at root into facts. Empty when it is that board and
// readable; otherwise why not, for the refusal.
using ReadBoard = std::string (*)(const std::string& root, BoardFacts& facts);
// The lines to print: which file and section to edit, and what to put there.
using LogonSteps = std::vector<std::string> (*)(const BoardFacts& facts, const DoorPlace& place);

std::string ReadWwiv(const std::string& root, BoardFacts& facts);
std::vector<std::string> WwivSteps(const BoardFacts& facts, const DoorPlace& place);

std::string ReadSynchronet(const std::string& root, BoardFacts& facts);
std::vector<std::string> SynchronetSteps(const BoardFacts& facts, const DoorPlace& place);

std::string ReadMystic(const std::string& root, BoardFacts& facts);
std::vector<std::string> MysticSteps(const BoardFacts& facts, const DoorPlace& place);

std::string ReadEnvy(const std::string& root, BoardFacts& facts);
std::vector<std::string> EnvySteps(const BoardFacts& facts, const DoorPlace& place);

std::string ReadTalisman(const std::string& root, BoardFacts& facts);
std::vector<std::string> TalismanSteps(const BoardFacts& facts, const DoorPlace& place);

std::string ReadEnigma(const std::string& root, BoardFacts& facts);
std::vector<std::string> EnigmaSteps(const BoardFacts& facts, const DoorPlace& place);

// Shared by the readers.

// path as it stands when absolute, else under base; no trailing '/'.
std::string Under(const std::string& base, const std::string& path);
// A text from a board file made fit for a configuration line: control bytes
// and commas dropped, blanks at the ends trimmed, at most 60 characters.
std::string LineText(const std::string& s);
// The refusal for a board file that is missing or cannot be read.
std::string CannotRead(const std::string& kind, const std::string& path, const std::string& problem, bool missing);
// The levels in order for the door, each with where it came from; a note
// when the board's own do not fall in the order the door needs.
void SettleLevels(BoardFacts& facts);
// Normal and excellent taken from the board's own levels: the first two
// strictly between the reduced and the exempt level (left unset if none).
void LevelsBetween(BoardFacts& facts, const std::vector<int64_t>& levels);
// Sorted level numbers of a board's level table in TOML (`[[seclevel]]`
// with `key`), with the table's file for the report.
std::vector<int64_t> TomlLevels(const std::string& text, const char* key);

}  // namespace setup
