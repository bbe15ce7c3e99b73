// The few things --setup reads from a board's own configuration files, in
// the forms boards write them: INI sections, JSON or HJSON trees, TOML
// arrays of tables. Each reader is tolerant (comments, blanks, either quote)
// and looks only for what it is asked; none of them validates a whole file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace setup {

// A board file read whole, at most `cap` bytes. problem: why it could not be
// read ("No such file or directory", "Permission denied", ...), empty when it was.
struct FileText {
    std::string text;
    std::string problem;
    bool missing = false;  // the file is not there at all
};
FileText ReadBoardFile(const std::string& path, size_t cap = 1 << 20);

// INI: `key = value` lines under `[section]` (keys before any section are in
// section ""). Section and key names compare ignoring case and blanks at
// the ends; lines starting with ';' or '#' are comments.
std::optional<std::string> IniValue(const std::string& text, const std::string& section, const std::string& key);
// The same, or fallback where the key is absent or empty.
std::string IniValueOr(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& fallback);
// Every key of a section, in file order.
std::vector<std::pair<std::string, std::string>> IniSection(const std::string& text, const std::string& section);
// The section names, in file order.
std::vector<std::string> IniSections(const std::string& text);

// JSON or HJSON: the value at a dotted path of object keys ("paths.db"),
// strings without their quotes, numbers and words as written. Arrays are
// skipped over, never entered.
std::optional<std::string> TreeValue(const std::string& text, const std::string& dottedPath);

// TOML: the tables of an array of tables (`[[name]]`), each as its keys and
// values, strings without their quotes.
std::vector<std::map<std::string, std::string>> TomlTables(const std::string& text, const std::string& name);

// A whole decimal number (blanks around allowed), or nothing.
std::optional<long long> WholeNumber(const std::string& text);

}  // namespace setup
