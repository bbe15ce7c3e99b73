// What every drop-file writer shares: number texts, switches, putting back
// items that did not fit, and writing a whole line file safely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dropfile {
enum class DropItem : uint8_t;
}

// Plain decimal, "-" for negatives, no sign blank.
std::string NumberText(int64_t value);
// With the sign blank: " 20", "-3".
std::string SignedNumberText(int64_t value);
// The number text of an item's field, or the text as read when it did not fit.
std::string FieldNumberText(dropfile::DropItem item, int64_t value);
// "Y" when on, else "N".
std::string YesNo(bool on);
// At start: removes the temporary files an earlier door killed during its
// write-back left beside the line drop file this call will write back.
void RemoveWriteBackLeftovers();

// A local call is "0" in the speed lines of the formats that number it.
std::string LocalAsZero(const std::string& speed);
// The text of a line file: each line followed by CR LF; a CR or LF inside a
// line is written as a blank, so no item can add a line.
std::string LineFileText(const std::vector<std::string>& lines);

// LineFileText written through replace-by-rename. A file whose owner and
// group could not be kept is noted in the error log under the writer's
// location.
void WriteLineFile(const std::string& path, const std::vector<std::string>& lines, int16_t location);
