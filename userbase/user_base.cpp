/*
 * Matches a caller to a board's record by cleaned names, and hands the search and the level write
 * to the functions of the setting's board row.
 */
#include "userbase/user_base.h"

#include "core/text_rules.h"
#include "userbase/board_table.h"

namespace ub {

namespace {

std::string Cleaned(const std::string& s, bool sanitized) {
    std::string t = text::Upper(text::Trim(s));
    if (!sanitized) return t;
    std::string out;
    // The text is upper-cased by now, so A to Z and the digits are enough: "J. Doe-2" gives
    // "JDOE2".
    for (char c : t)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

}  // namespace

bool NameMatches(const std::string& baseName, const CallerKeys& keys, bool sanitized) {
    const std::string base = Cleaned(baseName, sanitized);
    // An empty alias cleans to empty text as well, so without this a nameless record would match a
    // caller who has no alias.
    if (base.empty()) return false;
    return base == Cleaned(keys.fullName, sanitized) || base == Cleaned(keys.alias, sanitized);
}

std::string ReducedName(const std::string& name) { return Cleaned(name, true); }

std::string MismatchText(const std::string& baseName) {
    return "its name is " + text::ShownName(baseName) + ", another caller's";
}

BaseCaller FindCaller(const UserBaseSetting& setting, const CallerKeys& keys) {
    if (setting.board == nullptr || setting.board->find == nullptr) return {};
    return setting.board->find(setting, keys);
}

std::string WriteLevel(const UserBaseSetting& setting, const BaseCaller& caller, const CallerKeys& keys,
                       int64_t level, const std::string& levelName) {
    if (setting.board == nullptr || setting.board->write == nullptr) return {};
    const std::string problem = setting.board->write(setting, caller, keys, level, levelName);
    // Empty text stands for success, so it must go back without the file name in front.
    return problem.empty() ? problem : caller.file + ": " + problem;
}

}  // namespace ub
