// What the floors above ask of the drop file read, so that none of them
// names a format's lines: the caller's counts and user number as the board
// wrote them and where the counts came from, the board's node when it was
// too large for the door's field, and the item a format keeps the level's
// name in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The caller's counts as the drop file read gives them.
struct DropFileCounts {
    bool known = false;  // the format carries the caller's message count
    int32_t posts = 0;   // numbers too large for the door's fields as the board wrote them, held to 32 bits
    int32_t logons = 0;
    int32_t userNumber = 0;
    std::string postsFrom;  // where each was read, as the report and the log say it
    std::string logonsFrom;
};
DropFileCounts CountsFromDropFile();

// The node item as the board wrote it when it did not fit the door's field
// (door.nodeNumber then holds the most negative value); none when it fit.
std::optional<std::string> UnfitNodeText();

// Whether the format read keeps the level's name (USERINFO.DAT does), and
// setting it for the write-back.
bool DropFileHoldsLevelName();
void SetDropFileLevelName(const std::string& name);
