// What every drop-file reader shares: the existence check, loading a text
// drop file line by line, numbers and switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Returns when path can be opened; otherwise the local notice, the 4-second
// wait a local key ends, then ErrorReport(location, 53). Does not return then.
void RequireDropFile(const std::string& path, int16_t location);

// Lines 1..count of path (missing lines empty). trim: blanks (code 32 only)
// removed at both ends. Throws DoorFault on a read failure.
std::vector<std::string> ReadDropLines(const std::string& path, int count, bool trim);
// As above; found receives how many of the count lines the file holds.
std::vector<std::string> ReadDropLines(const std::string& path, int count, bool trim, size_t& found);

// The number a drop-file item stands for, rounded half to even, before it is
// fitted to a field. Items that do not start with a number give 0.
double LineNumber(const std::string& text);
// LineNumber fitted to 16 / 32 bits: out of range gives the most negative
// value. When fieldName is given and the value did not fit, the text is kept
// in door.unfitItems[fieldName] so the writer can put it back as read.
int16_t LineValue16(const std::string& text, const char* fieldName = nullptr);
int32_t LineValue32(const std::string& text, const char* fieldName = nullptr);

// "HH:MM" to minute of day.
int16_t MinuteOfDay(const std::string& hhmm);
// door.logonTime and door.logonMinute set to the current time of day.
void LogonAtTimeOfReading();
