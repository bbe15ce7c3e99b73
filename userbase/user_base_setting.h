// The UserBase setting, "KIND:DIRECTORY": which board keeps the caller's
// record and in which directory its files are. A board whose posts are in
// its message bases has that directory too, after a second colon:
// "envy:DATA:MESSAGES".
#pragma once

#include <string>

namespace ub {

struct BoardRow;

struct UserBaseSetting {
    const BoardRow* board = nullptr;  // nullptr: no user base, the drop file alone
    std::string text;  // as configured
    std::string directory;
    std::string messageDirectory;  // a board whose posts are in its message bases
};

struct ParsedUserBase {
    UserBaseSetting setting;
    std::string problem;  // why the setting cannot be used; empty when it can
};

// Empty text: no user base. A known kind whose directory lacks the board's
// files, an unknown kind, or a board the door refuses gives a problem
// naming it.
ParsedUserBase ParseUserBaseSetting(const std::string& text);

}  // namespace ub
