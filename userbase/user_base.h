// The caller's record in the board's own user base: found by the drop
// file's user number and checked by name, read without any write lock, and
// the new level written in the board's own form under the board's own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "userbase/user_base_setting.h"

namespace ub {

// Who the drop file says the caller is.
struct CallerKeys {
    int64_t number = 0;  // the user number (DOOR.SYS line 26)
    std::string fullName;
    std::string alias;
};

struct BaseCaller {
    bool found = false;      // the record or row is there and its name matches
    std::string file;        // where the caller was looked for
    int64_t number = 0;
    std::string name;        // the name the base holds ("" when there is no record)
    std::string problem;     // why not found ("no record", a name that differs, a file error)
    // Counts the base holds, when the drop file carries none.
    bool countsFromBase = false;
    int64_t posts = 0;
    int64_t logons = 0;
    std::string postsFrom;   // where each count was read
    std::string logonsFrom;
    // The board keeps the counts but none could be taken (no message base
    // found): why. The caller then has no count, not a count of 0.
    std::string noCount;
    // A board whose posts are in its message bases: how many it lists and
    // how many of them were read, and the notes for the error log (a listed
    // base that is not there, one that cannot be read).
    int basesListed = 0;
    int basesCounted = 0;
    std::vector<std::string> notes;
    // The level as the base holds it, when it holds one.
    std::optional<int64_t> level;
    std::string field;       // what a change writes: file and offset, or table and column
    std::string oldValue;    // that field as it is now
    std::string levelAttribute;  // a board whose older layout keeps the level elsewhere: that name
    std::vector<int64_t> levelRows;  // the SQLite rows the level was read from, to write it by
    // What the base shows that makes its counts doubtful (a listed message
    // base that is missing, no base at all), each a whole sentence naming
    // the file, what the call will do because of it and the fix: --check
    // lists them under its warnings. The call itself goes on.
    std::vector<std::string> warnings;
};

// Reads the caller from the base; opens nothing for writing.
BaseCaller FindCaller(const UserBaseSetting& setting, const CallerKeys& keys);

// Writes the new level (and, where the board keeps it, its name) from a
// fresh read taken under the board's lock. Empty on success; otherwise the
// file and the reason, for the error log. Nothing is written then.
std::string WriteLevel(const UserBaseSetting& setting, const BaseCaller& caller, const CallerKeys& keys,
                       int64_t level, const std::string& levelName);

// How long the board's locks may keep a call waiting, all its files together.
constexpr int kLockWaitSeconds = 10;

// The base's name is the drop file's name or alias: case and blanks at the
// ends aside. Sanitized: only letters and digits are compared (a board that
// writes a cleaned-up name into the drop file).
bool NameMatches(const std::string& baseName, const CallerKeys& keys, bool sanitized = false);

// A name on its letters and digits alone, upper-cased: the form a board
// that cleans names writes into its drop file.
std::string ReducedName(const std::string& name);

// Why a record under the caller's number is not the caller's.
std::string MismatchText(const std::string& baseName);

}  // namespace ub
