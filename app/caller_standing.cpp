/*
 * Gathers a caller's posts, logons and level, has the ratio rule judge them, and writes the
 * resulting level back to the board's user base. RequireUsableUserBase has to run first, because
 * ReadCallerStanding parses the same setting and does not look at its problem text. Reading may
 * replace door.securityLevel, which the decision then starts from, so the order is read, decide,
 * write. The CallerStanding made by the read carries the base, the keys and the record found
 * through to the write.
 */
#include "app/caller_standing.h"

#include <climits>

#include "core/door_context.h"
#include "dropfiles/drop_file_items.h"
#include "os/end_trace.h"
#include "terminal/delay.h"
#include "terminal/error_report.h"
#include "terminal/local_notice.h"
#include "userbase/board_table.h"

namespace {

constexpr uint8_t kPlain = 0x07;

// Holds a 64-bit value from the user base at the nearest 32-bit end instead of letting it wrap:
// 3000000000 becomes 2147483647.
int32_t Clamped(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One line in the error log, whatever the names hold.
std::string Printable(const std::string& s) {
    // Cuts off the first and last character, the quote marks that Quoted adds, and keeps its
    // treatment of what lies between.
    const std::string q = Quoted(s);
    return q.substr(1, q.size() - 2);
}

std::string CallerText(const ub::CallerKeys& k) {
    return "caller " + std::to_string(k.number) + " \"" + k.fullName + "\" (alias \"" + k.alias + "\")";
}

// Never returns, which RequireUsableUserBase relies on. The trace is written before the pause and
// the end of the door, as nothing after EndWithoutWriteBack would run.
[[noreturn]] void RefuseUserBase(const std::string& setting, const std::string& problem) {
    LocalDisplayOn();
    LocalClear();
    LocalBell();
    LocalErrorBanner();
    LocalPrintAt(20, 20, "UserBase setting refused!", kPlain);
    TraceEnd("UserBase " + Quoted(setting) + " refused: " + problem);
    Delay(3);
    EndWithoutWriteBack();
}

}  // namespace

void RequireUsableUserBase(const RatioSettings& settings) {
    const ub::ParsedUserBase p = ub::ParseUserBaseSetting(settings.userBase);
    if (!p.problem.empty()) RefuseUserBase(settings.userBase, p.problem);
}

CallerStanding ReadCallerStanding(const RatioSettings& settings) {
    const ub::UserBaseSetting base = ub::ParseUserBaseSetting(settings.userBase).setting;
    CallerStanding s;
    s.base = base;
    // The drop file's counts are filled in first for every board and stay in force unless the user
    // base brings its own further down.
    const DropFileCounts drop = CountsFromDropFile();
    s.posts = drop.posts;
    s.logons = drop.logons;
    s.countKnown = drop.known;
    s.postsFrom = drop.postsFrom;
    s.logonsFrom = drop.logonsFrom;
    if (base.board == nullptr) return s;

    s.keys.number = drop.userNumber;
    s.keys.fullName = door.fullName;
    s.keys.alias = door.alias;
    s.caller = ub::FindCaller(base, s.keys);
    // The drop file's counts remain in s here, and countKnown may still be true; it is notInBase
    // that makes DecideStanding leave this caller alone.
    if (!s.caller.found) {
        s.notInBase = true;
        ErrorLogNote(Printable("UserBase " + s.caller.file + ": " + CallerText(s.keys) + ": " + s.caller.problem +
                               "; the caller is left outside the rule"));
        return s;
    }
    const std::string where = "UserBase " + s.caller.file + ": " + CallerText(s.keys) + ": ";
    for (const std::string& note : s.caller.notes) ErrorLogNote(Printable(where + note));
    if (!s.caller.noCount.empty()) {
        // The board keeps the counts but the door found none: no ratio,
        // rather than a ratio of 0 that would reduce every caller.
        s.countKnown = false;
        s.postsFrom = s.caller.noCount;
        ErrorLogNote(Printable(where + "no post count: " + s.caller.noCount + "; the caller is left outside the rule"));
    }
    // Standing after the noCount step, this has the last word on countKnown. Counts and their
    // sources are replaced together, so a report names the place the numbers came from.
    if (s.caller.countsFromBase) {
        s.posts = Clamped(s.caller.posts);
        s.logons = Clamped(s.caller.logons);
        s.countKnown = true;
        s.postsFrom = s.caller.postsFrom;
        s.logonsFrom = s.caller.logonsFrom;
    }
    // A board with no level of its own keeps the door's: that is the level
    // the rule starts from, not the one the drop file derives.
    if (base.board->doorKeepsLevel && s.caller.level) door.securityLevel = Clamped(*s.caller.level);
    return s;
}

RatioDecision DecideStanding(const RatioSettings& settings, const CallerStanding& standing) {
    RatioDecision d = DecideRatio(settings, standing.posts, standing.logons, door.securityLevel, standing.countKnown);
    // The rule has already run on the drop file's counts, so its results are taken back: no
    // changes remain, and the final level is again the one the caller came with.
    if (standing.notInBase) {
        d.outsideRule = true;
        d.notInUserBase = true;
        d.belowRequired = false;
        d.excellent = false;
        d.changes.clear();
        d.finalLevel = door.securityLevel;
    }
    return d;
}

std::string StandingName(const RatioDecision& decision, const RatioSettings& settings) {
    // The order matters: a change made by the rule names the level first, then excellent, and only
    // then reduced or normal.
    if (!decision.changes.empty()) return decision.changes.back().name;
    if (decision.excellent) return settings.excellentName;
    return decision.belowRequired ? settings.reducedName : settings.normalName;
}

bool WriteStandingLevel(const CallerStanding& standing, const RatioDecision& decision, const RatioSettings& settings) {
    // True here means there was nothing to write, not that a write took place. The test also
    // guards the use of base.board below.
    if (standing.base.board == nullptr || !standing.caller.found || decision.outsideRule) return true;
    // A board whose level is the door's own property gets it for every
    // caller the rule measures, changed or not: its menus ask the property.
    if (decision.changes.empty() && !standing.base.board->doorKeepsLevel) return true;
    const std::string problem = ub::WriteLevel(standing.base, standing.caller, standing.keys, decision.finalLevel,
                                               StandingName(decision, settings));
    if (problem.empty()) return true;
    ErrorLogNote(Printable("UserBase: level " + std::to_string(decision.finalLevel) + " for " +
                           CallerText(standing.keys) + " not written: " + problem));
    return false;
}

std::vector<std::string> LevelNameWarnings(const CallerStanding& standing, const RatioSettings& settings) {
    std::vector<std::string> out;
    const ub::BoardRow* board = standing.base.board;
    if (board == nullptr || board->nameCannotHold == nullptr) return out;
    for (const std::string* name : {&settings.reducedName, &settings.normalName, &settings.excellentName}) {
        // One forbidden character anywhere in the name is enough for a warning; the three names
        // are tested separately, so up to three warnings can result.
        if (name->find_first_of(board->nameCannotHold) == std::string::npos) continue;
        out.push_back("level name \"" + *name + "\" holds a blank, a comma or a ']', which " + board->name +
                      "'s access rule (PV[postrix_level,NAME]) cannot hold: the call writes it all the same, and a "
                      "menu that asks for it admits nobody; fix: a name of letters and digits");
    }
    return out;
}
