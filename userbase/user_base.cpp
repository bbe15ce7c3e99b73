/*
 * Routes a lookup or a level change to the code for the configured board kind, and holds the name
 * check and the wording the kinds share. FindCaller comes first; the BaseCaller it returns goes on
 * to WriteLevel, which takes only the file name from it, to label a failure. Kinds without a case
 * of their own, kNone and kMagicka, fall to the defaults and give empty results.
 */
#include "userbase/user_base.h"

#include "core/text_rules.h"
#include "userbase/board_kinds.h"

namespace ub {

namespace {

// Brings a name to the form that is compared: " O'Brien 2 " becomes "O'BRIEN 2", or "OBRIEN2" when
// sanitized. Upper-casing comes first, so the filter need only keep capitals and digits.
std::string Cleaned(const std::string& s, bool sanitized) {
    std::string t = text::Upper(text::Trim(s));
    if (!sanitized) return t;
    std::string out;
    for (char c : t)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

}  // namespace

bool NameMatches(const std::string& baseName, const CallerKeys& keys, bool sanitized) {
    const std::string base = Cleaned(baseName, sanitized);
    // Without this a blank name in the base would equal a blank alias and pass as the caller's.
    // Sanitizing can also leave nothing, when a name has no letters or digits.
    if (base.empty()) return false;
    return base == Cleaned(keys.fullName, sanitized) || base == Cleaned(keys.alias, sanitized);
}

std::string MismatchText(const std::string& baseName) {
    return "its name is \"" + baseName + "\", another caller's";
}

const char* HonouredWhen(BoardKind kind) {
    switch (kind) {
        case BoardKind::kWwiv:
            return "at once for the board's SL checks (it re-reads the record after the door); "
                   "the SL table's limits from the next logon";
        case BoardKind::kMystic:
            return "at once for the board's security checks (it re-reads the record after the door); "
                   "the level's limits from the next logon";
        case BoardKind::kEnvy:
            return "at once (the board reads the level at every check); the lists of bases from the next logon";
        case BoardKind::kTalisman:
            return "at the caller's next call (the board keeps the level for the session)";
        case BoardKind::kEnigma:
            return "at the caller's next login (the board loads properties at login)";
        default:
            return "";
    }
}

const char* SharedLock(BoardKind kind) {
    switch (kind) {
        case BoardKind::kWwiv:
            return "flock(LOCK_EX) on the whole user.lst, as the board takes it";
        case BoardKind::kMystic:
            return "none: the board takes no lock and waits while the door runs";
        case BoardKind::kEnvy:
        case BoardKind::kTalisman:
        case BoardKind::kEnigma:
            return "SQLite's own: one BEGIN IMMEDIATE ... COMMIT, waiting for a busy database";
        default:
            return "";
    }
}

BaseCaller FindCaller(const UserBaseSetting& setting, const CallerKeys& keys) {
    switch (setting.kind) {
        case BoardKind::kWwiv: return FindWwiv(setting, keys);
        case BoardKind::kMystic: return FindMystic(setting, keys);
        case BoardKind::kEnvy: return FindEnvy(setting, keys);
        case BoardKind::kTalisman: return FindTalisman(setting, keys);
        case BoardKind::kEnigma: return FindEnigma(setting, keys);
        // Here found is false and problem is empty too, so an empty problem alone does not mean
        // the caller was found.
        default: return {};
    }
}

std::string WriteLevel(const UserBaseSetting& setting, const BaseCaller& caller, const CallerKeys& keys,
                       int64_t level, const std::string& levelName) {
    std::string problem;
    switch (setting.kind) {
        case BoardKind::kWwiv: problem = WriteWwiv(setting, keys, level); break;
        case BoardKind::kMystic: problem = WriteMystic(setting, keys, level); break;
        case BoardKind::kEnvy:
        // Both boards keep the level in the 'seclevel' attribute, so one writer serves them.
        case BoardKind::kTalisman: problem = WriteSecLevelAttribute(setting, keys, level); break;
        case BoardKind::kEnigma: problem = WriteEnigma(setting, keys, level, levelName); break;
        default: return {};
    }
    // The writers return only the reason; the file is put in front here, as in
    // "/bbs/data/user.lst: the record has gone".
    return problem.empty() ? problem : caller.file + ": " + problem;
}

}  // namespace ub
