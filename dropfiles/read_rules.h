// What every drop-file reader shares: the existence check, loading a text
// drop file line by line, numbers and switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dropfile {
enum class DropItem : uint8_t;
}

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
// value.
int16_t LineValue16(const std::string& text);
int32_t LineValue32(const std::string& text);
// The same for an item the writer puts back: one that did not fit keeps its
// text in the drop image's unfitItems under item, so the writer can put it
// back as read; one that fits drops an earlier text of the item.
int16_t LineValue16(const std::string& text, dropfile::DropItem item);
int32_t LineValue32(const std::string& text, dropfile::DropItem item);

// "HH:MM" to minute of day.
int16_t MinuteOfDay(const std::string& hhmm);
// door.logonTime and door.logonMinute set to the current time of day.
void LogonAtTimeOfReading();
