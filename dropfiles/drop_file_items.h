// What the floors above ask of the drop file read, so that none of them
// names a format's lines: the caller's counts and user number as the board
// wrote them and where the counts came from, the board's node when it was
// too large for the door's field, and the item a format keeps the level's
// name in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The caller's counts as the drop file read gives them; a number too large
// for the door's 16-bit field as the board wrote it, held to 32 bits.
struct DropFileCounts {
    bool known = false;  // the format carries the caller's message count
    int32_t posts = 0;
    int32_t logons = 0;
    int32_t userNumber = 0;
    std::string postsFrom;  // where each was read, as the report and the log say it
    std::string logonsFrom;
};
DropFileCounts CountsFromDropFile();

// The node item as the board wrote it when it did not fit the door's field
// (door.nodeNumber then holds the most negative value); none when it fit.
std::optional<std::string> UnfitNodeText();

// For a drop file that shows it was written by a board that writes a count
// of 0 for every caller (told by the lines it writes beside the count), the
// sign as the report says it ("lines 33 and 34 are as ... writes them: that
// board writes 0 on line 52 for every caller"); empty for any other.
std::string ZeroCountBoardSign();

// The line of the drop file that gave the socket handle (DOOR32.SYS's), as
// the texts name it: "line 2".
std::string SocketHandleLine();

// The file the format read takes beside the drop file, as the report names
// it: USERS.SYS's PCBOARD.SYS; an empty path for a format that reads none.
struct DropFileCompanion {
    std::string what;
    std::string path;
};
DropFileCompanion CompanionOfDropFile();

// Whether the format read keeps the level's name (USERINFO.DAT does), and
// setting it for the write-back.
bool DropFileHoldsLevelName();
void SetDropFileLevelName(const std::string& name);
