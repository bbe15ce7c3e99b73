// The boards whose user base the door can name, one row each: what the
// UserBase setting's parser, its refusal, --check and the guide's table
// all read. A new board is one row here and its find and write procedures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "userbase/user_base.h"

namespace ub {

// Reads the caller from the base; opens nothing for writing.
using FindProcedure = BaseCaller (*)(const UserBaseSetting&, const CallerKeys&);
// Writes the level (and its name, where the board keeps it) under the
// board's lock; empty on success, else why nothing was written.
// The caller is as the find procedure left it (a row it found is written by it).
using WriteProcedure = std::string (*)(const UserBaseSetting&, const BaseCaller&, const CallerKeys&, int64_t level,
                                       const std::string& levelName);

struct BoardRow {
    const char* name;                // the setting's kind, "wwiv"
    const char* example;             // a whole setting, for the guide
    std::vector<const char*> files;  // each must be in the data directory
    bool messageDirectory;           // a second directory follows: the board's message bases
    const char* filesText;           // what the door reads and writes, in words
    const char* posts;               // where the caller's posts are counted
    const char* logons;
    const char* level;               // the field a change writes
    const char* honoured;            // when the board takes a change into account
    const char* lock;                // the lock the door shares with the board
    const char* refused;             // why the door cannot use this board; nullptr when it can
    bool doorKeepsLevel;             // no level of the board's own: the door's property is where the rule starts
    const char* nameCannotHold;      // bytes the board's access rule cannot hold in a level's name; nullptr: any
    FindProcedure find;
    WriteProcedure write;
};

const std::vector<BoardRow>& Boards();

// The row of that kind, case aside; nullptr when no board has it.
const BoardRow* BoardNamed(const std::string& kind);

// "wwiv, mystic, ...": the kinds a setting may name.
std::string UsableKinds();

// The guide's table of user bases, as markdown rows under their header.
std::string BoardTableMarkdown();

}  // namespace ub
