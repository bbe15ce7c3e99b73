/*
 * Reads a board's configuration file into memory under a size limit and picks single values or
 * sections out of INI, JSON, HJSON and TOML text. ReadBoardFile does the file work; the other
 * readers take the text itself, keep nothing between calls and scan again from the start on each
 * one. The INI lookups build on one another down to IniSection, which does the parsing. A tree
 * lookup splits its dotted path and walks the text once with a Tree, whose methods share one
 * position that moves only forward. Text that does not parse gives an empty or partial result, not
 * an error.
 */
#include "app/setup_text_formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/door_error.h"
#include "core/text_rules.h"
#include "os/checked_path.h"
#include "os/fd.h"
#include "os/files.h"
#include "os/text_file.h"

namespace setup {

namespace {

std::string TrimAll(std::string_view s) {
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

bool SameName(const std::string& a, const std::string& b) { return text::Upper(TrimAll(a)) == text::Upper(TrimAll(b)); }

// A small reader over JSON and HJSON text: objects are entered along the
// path asked for, everything else is stepped over.
class Tree {
public:
    explicit Tree(const std::string& text) : t_(text) {}

    // The search starts at the current position and does not rewind, so a Tree answers one Find;
    // TreeValue makes a new one for each lookup.
    std::optional<std::string> Find(const std::vector<std::string>& path) {
        SkipBlank();
        if (Peek() == '{') {
            ++i_;
            return InObject(path, 0);
        }
        // HJSON allows the root braces to be left out.
        return InObject(path, 0, /*rootWithoutBraces=*/true);
    }

private:
    // The '\0' at the end of the text matches none of the characters callers test for, so they
    // need no bounds check of their own.
    char Peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }

    void SkipBlank() {
        while (i_ < t_.size()) {
            const char c = t_[i_];
            // Commas count as blanks, so members and array elements need no separator handling.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
                ++i_;
            } else if (c == '#' || (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '/')) {
                while (i_ < t_.size() && t_[i_] != '\n') ++i_;
            } else if (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '*') {
                const size_t end = t_.find("*/", i_ + 2);
                i_ = end == std::string::npos ? t_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Call with the position on the opening quote; it ends up after the closing one, or at or past
    // the end of the text when the string is never closed.
    std::string Quoted() {
        const char q = t_[i_++];
        // The first quote is already passed, so two more make the triple one. The text inside is
        // taken raw, without escapes.
        if (q == '\'' && t_.compare(i_, 2, "''") == 0) {  // HJSON's '''multi-line'''
            const size_t end = t_.find("'''", i_ + 2);
            std::string s = t_.substr(i_ + 2, end == std::string::npos ? std::string::npos : end - i_ - 2);
            i_ = end == std::string::npos ? t_.size() : end + 3;
            return s;
        }
        std::string s;
        while (i_ < t_.size() && t_[i_] != q) {
            if (t_[i_] == '\\' && i_ + 1 < t_.size()) {
                const char e = t_[++i_];
                // Apart from \n and \t, an escape stands for the character after the backslash, so
                // \" does not end the string.
                s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                s += t_[i_];
            }
            ++i_;
        }
        ++i_;
        return s;
    }

    // A quoteless key may hold blanks, and the position stops on the character that ended it, so
    // InObject can check that it is a colon.
    std::string Key() {
        SkipBlank();
        if (Peek() == '"' || Peek() == '\'') return Quoted();
        const size_t start = i_;
        while (i_ < t_.size() && t_[i_] != ':' && t_[i_] != '\n' && t_[i_] != '{' && t_[i_] != '}') ++i_;
        return TrimAll(std::string_view(t_).substr(start, i_ - start));
    }

    // A value that is not an object: its text, or "" for an array.
    std::string Scalar() {
        SkipBlank();
        if (Peek() == '"' || Peek() == '\'') return Quoted();
        if (Peek() == '[') {
            SkipNested('[', ']');
            return {};
        }
        // A quoteless value runs to the end of the line; in JSON a comma or
        // a closing bracket ends it sooner.
        const size_t start = i_;
        while (i_ < t_.size() && t_[i_] != '\n' && t_[i_] != '}' && t_[i_] != ']') {
            // In "port: 23, name: x" the text before the comma is a number, so the value is "23".
            // In "name: Joe, Sysop" it is not, so the comma belongs to the value and the line is
            // read on.
            if (t_[i_] == ',' && LooksLikeJsonWord(start)) break;
            ++i_;
        }
        return TrimAll(std::string_view(t_).substr(start, i_ - start));
    }

    bool LooksLikeJsonWord(size_t start) const {
        const std::string w = TrimAll(std::string_view(t_).substr(start, i_ - start));
        if (w == "true" || w == "false" || w == "null") return true;
        return !w.empty() && w.find_first_not_of("+-.0123456789eE") == std::string::npos;
    }

    // Starts on the opening bracket and ends after its partner: "[1, [2, 3], 4]" takes depth
    // through 1, 2, 1, 0. Strings and comments are stepped over whole, so brackets inside them do
    // not count.
    void SkipNested(char open, char close) {
        int depth = 0;
        while (i_ < t_.size()) {
            SkipBlank();
            const char c = Peek();
            if (c == '"' || c == '\'') {
                Quoted();
                continue;
            }
            ++i_;
            if (c == open) ++depth;
            if (c == close && --depth == 0) return;
        }
    }

    // depth is the index in path of the key wanted at this level. The position must be just inside
    // the object.
    std::optional<std::string> InObject(const std::vector<std::string>& path, size_t depth, bool rootWithoutBraces = false) {
        while (true) {
            SkipBlank();
            if (i_ >= t_.size()) return std::nullopt;
            if (Peek() == '}') {
                ++i_;
                // Without root braces a stray '}' closes nothing, so the search goes on.
                if (rootWithoutBraces) continue;
                return std::nullopt;
            }
            const std::string key = Key();
            SkipBlank();
            if (Peek() != ':') return std::nullopt;  // not a tree this reader understands
            ++i_;
            SkipBlank();
            const bool wanted = depth < path.size() && key == path[depth];
            if (Peek() == '{') {
                if (wanted && depth + 1 < path.size()) {
                    ++i_;
                    // The first object on the path decides: if the rest of the path is not in it,
                    // a later object with the same key is not tried.
                    return InObject(path, depth + 1);
                }
                // Also taken when the path ends at an object, which has no text to return.
                SkipNested('{', '}');
                continue;
            }
            // Read even when not wanted, since this moves the position to the next member.
            std::string value = Scalar();
            if (wanted && depth + 1 == path.size()) return value;
        }
    }

    // A reference, not a copy: the text must outlive the Tree.
    const std::string& t_;
    size_t i_ = 0;
};

}  // namespace

FileText ReadBoardFile(const std::string& path, size_t cap) {
    FileText f;
    // --setup runs as root on files the board's user may have put there: the
    // file layer's link rule and its regular-file rule apply (a device is not
    // opened), walked without the door's trace, for the setup keeps no error log.
    pc::CheckedPath at;
    std::string refusal;
    if (!pc::WalkPath(path, true, at, refusal)) {
        // An empty refusal means the system call failed and errno holds the reason; a refused path
        // is a problem but does not count as missing.
        f.missing = refusal.empty() && (errno == ENOENT || errno == ENOTDIR);
        f.problem = refusal.empty() ? std::strerror(errno) : refusal;
        return f;
    }
    pc::Fd fd;
    try {
        // Failure arrives here as an exception and is turned into the same two fields, so callers
        // check one result.
        fd = pc::OpenRegularInDirectory(at.dir.get(), pc::DirectoryOf(at.path), at.name);
    } catch (const DoorFault& fault) {
        f.missing = fault.code == err::kFileNotFound || fault.code == err::kPathNotFound;
        f.problem = fault.reason;
        return f;
    }
    char buffer[65536];
    while (f.text.size() < cap) {
        // Keeps the text within cap: with a cap of 100000 the reads ask for 65536 and then 34464
        // bytes. A longer file is cut there with no problem set.
        const size_t want = std::min(sizeof buffer, cap - f.text.size());
        const ssize_t n = pc::ReadAllAt(fd.get(), static_cast<int64_t>(f.text.size()), buffer, want);
        if (n < 0) {
            // What was read before the error stays in text, so check problem first.
            f.problem = std::strerror(errno);
            break;
        }
        f.text.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < want) break;  // the end of the file
    }
    return f;
}

std::vector<std::string> IniSections(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& raw : pc::SplitLines(text)) {
        const std::string line = TrimAll(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') names.push_back(TrimAll(line.substr(1, line.size() - 2)));
    }
    return names;
}

// Sections repeated under one name are joined, and repeated keys are all kept.
std::vector<std::pair<std::string, std::string>> IniSection(const std::string& text, const std::string& section) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string current;
    for (const std::string& raw : pc::SplitLines(text)) {
        const std::string line = TrimAll(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // A lone "[" fails the test above, as its last character is not ']', so the length
            // here cannot wrap below zero.
            current = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !SameName(current, section)) continue;
        keys.emplace_back(TrimAll(line.substr(0, eq)), TrimAll(line.substr(eq + 1)));
    }
    return keys;
}

std::optional<std::string> IniValue(const std::string& text, const std::string& section, const std::string& key) {
    // The first of several equal keys wins. A key with nothing after '=' gives an empty string,
    // not nullopt.
    for (const auto& [k, v] : IniSection(text, section))
        if (SameName(k, key)) return v;
    return std::nullopt;
}

std::string IniValueOr(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& fallback) {
    const auto v = IniValue(text, section, key);
    return v && !v->empty() ? *v : fallback;
}

std::optional<std::string> TreeValue(const std::string& text, const std::string& dottedPath) {
    std::vector<std::string> path;
    size_t at = 0;
    // The <= lets the last part in: "paths.db" gives "paths", then "db", and at becomes 9, past
    // the size of 8.
    while (at <= dottedPath.size()) {
        size_t dot = dottedPath.find('.', at);
        if (dot == std::string::npos) dot = dottedPath.size();
        path.push_back(dottedPath.substr(at, dot - at));
        at = dot + 1;
    }
    Tree tree(text);
    return tree.Find(path);
}

std::vector<std::map<std::string, std::string>> TomlTables(const std::string& text, const std::string& name) {
    std::vector<std::map<std::string, std::string>> tables;
    bool inside = false;
    for (const std::string& raw : pc::SplitLines(text)) {
        std::string line = TrimAll(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other header, "[name]" included, ends the table, so its keys are not mixed in.
            inside = line == "[[" + name + "]]";
            if (inside) tables.emplace_back();
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos) continue;
        std::string value = TrimAll(line.substr(eq + 1));
        if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
            // For "a#b" in quotes the closing quote is at 4, so three characters are taken from 1.
            // The '#' stays, and a comment after the quote is dropped.
            const size_t close = value.find(value[0], 1);
            value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else {
            value = TrimAll(value.substr(0, value.find('#')));
        }
        // inside is true only once a table was added, so back() has one to return. A repeated key
        // keeps its last value.
        tables.back()[TrimAll(line.substr(0, eq))] = value;
    }
    return tables;
}

std::optional<long long> WholeNumber(const std::string& text) {
    const std::string t = TrimAll(text);
    // Eighteen characters, sign included, always fit a long long, so stoll cannot throw for range.
    if (t.empty() || t.size() > 18) return std::nullopt;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // The first test turns down a sign with no digits after it.
    if (i == t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) return std::nullopt;
    return std::stoll(t);
}

}  // namespace setup
