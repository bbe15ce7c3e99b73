// The UserBase setting, "KIND:DIRECTORY": which board keeps the caller's
// record and in which directory its files are. Envy's posts are in its
// message bases, so its setting names that directory too, after a second
// colon: "envy:DATA:MESSAGES".
#pragma once

#include <string>

namespace ub {

enum class BoardKind { kNone, kWwiv, kMystic, kEnvy, kTalisman, kEnigma, kMagicka };

struct UserBaseSetting {
    BoardKind kind = BoardKind::kNone;
    std::string text;  // as configured
    std::string directory;
    std::string messageDirectory;  // Envy only
};

struct ParsedUserBase {
    UserBaseSetting setting;
    std::string problem;  // why the setting cannot be used; empty when it can
};

// Empty text: no user base (kNone). A known kind whose directory lacks the
// board's files, an unknown kind, or Magicka gives a problem naming it.
ParsedUserBase ParseUserBaseSetting(const std::string& text);

// "wwiv", "mystic", ...
const char* KindName(BoardKind kind);

}  // namespace ub
