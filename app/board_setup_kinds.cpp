/*
 * Turns what the board readers find in a board's files into values the door's configuration can
 * use: paths, one-line names and the four levels. The level helpers build on one another:
 * TomlLevels yields a sorted list, LevelsBetween picks normal and excellent from it within bounds
 * the reader has already set, and SettleLevels comes last to check the result. They keep no state
 * of their own; the levels live in the caller's BoardFacts.
 */
#include "app/board_setup_kinds.h"

#include <algorithm>

#include "app/report_text.h"
#include "app/setup_text_formats.h"
#include "core/text_rules.h"

namespace setup {

std::string Under(const std::string& base, const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    if (p.empty() || p == ".") return base;
    const std::string joined = p[0] == '/' ? p : base + "/" + p;
    // "ctrl/../data" as the sysop would write it: "data". Boards name their
    // directories relative to one another this way.
    std::vector<std::string> parts;
    // The scan skips the leading slash, so base must be absolute. "/bbs/ctrl" with "../data" comes
    // out as "/bbs/data", and a ".." too many at the root is ignored. This works on the text alone
    // and follows no symbolic links.
    size_t at = 1;
    while (at <= joined.size()) {
        size_t slash = joined.find('/', at);
        if (slash == std::string::npos) slash = joined.size();
        const std::string part = joined.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string LineText(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127 && c != ',') out += c;
    }
    out = text::Trim(out);
    // The cut counts bytes and can land just after a blank, hence the second trim.
    if (out.size() > 60) out = text::TrimRight(out.substr(0, 60));
    return out;
}

std::string CannotRead(const std::string& kind, const std::string& path, const std::string& problem, bool missing) {
    // The path is partly the board's own file's text (a data path there).
    if (missing) return "this is not a " + kind + " board: it has no " + Shown(path);
    return "cannot read " + Shown(path) + ": " + Shown(problem) + " (run --setup as the board's user or as root)";
}

std::vector<int64_t> TomlLevels(const std::string& text, const char* key) {
    std::vector<int64_t> levels;
    for (const auto& table : TomlTables(text, "seclevel")) {
        const auto it = table.find(key);
        if (it == table.end()) continue;
        if (const auto n = WholeNumber(it->second)) levels.push_back(*n);
    }
    std::sort(levels.begin(), levels.end());
    // unique drops only equal neighbours, so it needs the sort before it.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

void LevelsBetween(BoardFacts& f, const std::vector<int64_t>& levels) {
    for (const int64_t l : levels) {
        if (l <= f.reduced.value || l >= f.exempt.value) continue;
        if (f.normal.from.empty()) f.normal = {l, "seclevels.toml, the next level above the new user's"};
        else if (f.excellent.from.empty()) f.excellent = {l, "seclevels.toml, the next level above that"};
    }
}

void SettleLevels(BoardFacts& f) {
    // The rule needs reduced < normal <= excellent < exempt: a caller is
    // measured between reduced and exempt, and never raised past the exempt.
    if (f.excellent.value < f.normal.value) {
        f.excellent = {f.normal.value, "the normal level (the board keeps none higher below the sysop's)"};
    }
    // A wrong order is only noted: the values stay as they are. A new user's level of 25 against a
    // normal of 20 gets the note. That normal is not above excellent needs no test, being settled
    // just before.
    if (!(f.reduced.value < f.normal.value && f.excellent.value < f.exempt.value)) {
        f.notes.push_back("the board's levels do not fall in the order the door needs (reduced " +
                          std::to_string(f.reduced.value) + " < normal " + std::to_string(f.normal.value) +
                          " <= excellent " + std::to_string(f.excellent.value) + " < exempt " +
                          std::to_string(f.exempt.value) + "): set them in postrix.cfg before callers meet the door");
    }
}

}  // namespace setup
