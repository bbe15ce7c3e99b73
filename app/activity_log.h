// The per-node activity log in the board's general directory: one line at
// the start of every run and one for each access change.
#pragma once

#include <cstdint>
#include <string>

enum LogAction : int16_t {
    kLogExecuted = 0,
    kLogReduced = 1,
    kLogExcellent = 2,
    kLogNormal = 3,
};

inline const std::string kUserBaseNotWritten = "the board's user base was not written";

// "ACTIVITY.00" + node, in the directory genDirectory names.
std::string ActivityLogPath(const std::string& genDirectory, int16_t nodeNumber);
// The message part of a line; levelName and level for actions 1-3, ratioText for 0.
std::string ActivityMessage(int16_t action, const std::string& ratioText,
                            const std::string& levelName, int32_t level);
// The line for a change the board did not take: it tells that the level
// stayed, not that it was changed, and what was not written (by default
// the board's own user base).
std::string NotKeptMessage(int16_t action, const std::string& levelName, int32_t level,
                           const std::string& notWritten = kUserBaseNotWritten);
// Appends the line with one write; nothing at all when logOn is 0.
// Throws DoorFault when the log cannot be written (64 for a DOS-style
// general directory, which cannot name a directory here).
void WriteActivityLine(int16_t action, int16_t logOn, const std::string& ratioText,
                       const std::string& levelName, int32_t level);
// The same for a change the board did not take (NotKeptMessage).
void WriteNotKeptLine(int16_t action, int16_t logOn, const std::string& levelName, int32_t level,
                      const std::string& notWritten = kUserBaseNotWritten);
