/*
 * Builds the caller's part of the dry-run report: the line a call would be served on, who the
 * caller is, what the board's user base holds, and what the ratio rule decides. CheckCallerLine
 * hands back a text and a usable flag, which the check's driver later turns into a refusal when
 * the flag is false. The report functions work from a standing and a decision already made,
 * together with the global door context, and change none of them. WarnAboutUserBase adds its
 * findings to the shared warnings list, so they are printed with the others at the end.
 */
#include "app/set_up_check_caller.h"

#include <sys/stat.h>

#include "app/report_text.h"
#include "app/set_up_check_report.h"
#include "core/door_context.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "dropfiles/drop_file_items.h"
#include "os/serial_line.h"
#include "userbase/board_table.h"

namespace {

// The special reasons are tested before the general outsideRule, because a caller missing from the
// user base or without a count is outside the rule too and would otherwise be explained by a
// level. What is left at the end is a caller inside the rule and below the requirement.
std::string RuleText(const RatioDecision& d, const RatioSettings& s, const CallerStanding& standing) {
    if (d.notInUserBase) return "outside the rule: the board's user base does not hold the caller";
    if (!standing.caller.noCount.empty()) return "outside the rule: the board's user base gave no post count";
    if (d.noMessageCount)
        return std::string("outside the rule: ") + DropFileName(door.dropFileType) +
               " carries no message count, so no ratio is taken";
    if (d.outsideRule) {
        const int32_t reduced = OrDefault(s.reducedLevel, kDefaultReducedLevel);
        // Both bounds take their defaults when set to 0. With ReducedLevel 0, level 9 is reported
        // as below 10, while level 10 is not below it and so can only be outside through the
        // exempt bound.
        if (door.securityLevel < reduced)
            return "outside the rule: level " + std::to_string(door.securityLevel) + " is below ReducedLevel " +
                   std::to_string(reduced);
        return "outside the rule: level " + std::to_string(door.securityLevel) + " is at or above ExemptLevel " +
               std::to_string(OrDefault(s.exemptLevel, kDefaultExemptLevel));
    }
    // Excellent goes before belowRequired, as in RatioMain: with a requirement of 60, a ratio of
    // 55 still takes the excellent path.
    if (d.excellent) return "a ratio of 50 or more: the excellent rule (then the normal rule)";
    if (!d.belowRequired) return "at or above the required ratio: the normal rule";
    return "below the required ratio: the title file, the shortfall and the reduce rule";
}

// A name with control bytes in it is no name: the file is not laid out as
// the board kind's user base is.
bool IsText(const std::string& name) {
    for (char ch : name) {
        // Where char is signed, a byte such as 0xE1 is negative and would pass for a control byte;
        // the cast keeps names with accented letters as text.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7f) return false;
    }
    return true;
}

}  // namespace

// The first kind of line that applies decides, so a local call or FD is usable whatever port or
// socket the drop file names.
CallerLineCheck CheckCallerLine(const CommandLine& line) {
    if (door.localMode == 1) return {"none (a local call)", true};
    if (line.fd) return {"FD: standard input and output", true};
    // A handle with a problem enters here even when its number is negative, so it is refused with
    // its reason and does not fall through to the COM port.
    if (door.socketHandle >= 0 || !door.socketHandleProblem.empty()) {
        const std::string handle = "socket handle " + Q(door.comPortText) + " (drop file " + SocketHandleLine() + ")";
        if (door.socketHandleProblem.empty()) return {handle, true};
        return {handle + ": " + Shown(door.socketHandleProblem) + "; a call is refused", false};
    }
    const std::string device = pc::SerialLine::DevicePath(door.comPort);
    struct stat st {};
    // The device is only looked up, not opened. stat follows links, so a link to a character
    // device counts; a plain file or an empty path does not.
    const bool usable = !device.empty() && ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    return {"COM" + std::to_string(door.comPort) + ", " + Q(device) + (usable ? "" : " (no such device)"), usable};
}

void ReportCaller(const CallerStanding& standing) {
    Line("Caller:");
    Item("name", Q(door.fullName));
    Item("level", std::to_string(door.securityLevel));
    Item("times on", std::to_string(standing.logons));
    // Keeps a true count of 0 apart from a count that nobody supplied.
    Item("messages", standing.countKnown ? std::to_string(standing.posts) : "(not carried)");
    Item("minutes left", std::to_string(door.minutesLeft));
    // Start-up serves a call the drop file calls local on an FD line.
    Item("call", door.localMode == 1              ? "local"
                 : door.connectSpeed == "LOCAL" ? "local by the drop file, served on the FD line as a caller's"
                                                : "remote");
    Item("node", std::to_string(door.nodeNumber));
    Line("");
}

void ReportUserBase(const CallerStanding& st, const RatioDecision& d, const RatioSettings& settings) {
    if (st.base.board == nullptr) return;
    const ub::BoardRow& board = *st.base.board;
    const ub::BaseCaller& c = st.caller;
    Line("User base:");
    Item("setting", Q(st.base.text));
    Item("board", board.name);
    Item("file", Full(c.file));
    // Without a record there are no posts, logons or level to show, so the section ends early. The
    // number printed is the one searched for, from the keys.
    if (!c.found) {
        Item("record", std::to_string(st.keys.number) + " not the caller: " + Shown(c.problem));
        Item("change", "none: the caller is left outside the rule (noted in JAMBEX.ERR)");
        Line("");
        return;
    }
    Item("record", std::to_string(c.number) + " " + text::ShownName(c.name));
    // postsFrom does double duty: the source of a known count, or the reason there is none.
    Item("posts", !c.noCount.empty() ? "none: " + Shown(c.noCount)
                  : st.countKnown        ? std::to_string(st.posts) + " from " + Shown(st.postsFrom)
                                         : "none: " + Shown(st.postsFrom));
    Item("logons", std::to_string(st.logons) + " from " + Shown(st.logonsFrom));
    Item("field", Shown(c.field));
    // A board whose level is the door's own property gets it whenever the
    // rule measures the caller, changed or not.
    if (d.changes.empty() && !(board.doorKeepsLevel && !d.outsideRule)) {
        Item("change", "none: " + (c.oldValue.empty() ? std::string("(as it is)") : Shown(c.oldValue)) + " stays");
    } else {
        // A board that keeps the door's own property shows the level's name and the quoted number,
        // such as "MEMBER", '20'; other boards show the number alone.
        const std::string to = board.doorKeepsLevel
                                   ? Q(StandingName(d, settings)) + ", '" + std::to_string(d.finalLevel) + "'"
                                   : std::to_string(d.finalLevel);
        Item("change", Shown(c.oldValue) + " -> " + to);
    }
    Item("honoured", board.honoured);
    Item("lock", board.lock);
    Line("");
}

void ReportDecision(const RatioDecision& d, const RatioSettings& settings, const UserInfoList& list,
                    const CallerStanding& standing) {
    Line("Decision:");
    Item("ratio", standing.countKnown ? d.ratioText : "(none)");
    Item("required", std::to_string(d.requiredRatio) + "%");
    Item("rule", RuleText(d, settings, standing));
    if (d.changes.empty()) {
        // Item 12 is whatever the last call on this node left there: no name
        // of this caller's, and the call writes it back as it is.
        Item("new level", "unchanged, " + std::to_string(door.securityLevel) +
                              "; userinfo.dat keeps the level name an earlier call left: " + Q(list[12]));
    } else {
        // Changes are in the order made, so when the excellent step is followed by the normal one,
        // the last name is the one that stays.
        Item("new level", std::to_string(d.finalLevel) + " " + Q(d.changes.back().name));
    }
    Line("");
}

void WarnAboutUserBase(SetUpCheck& c, const CallerStanding& st) {
    if (st.base.board == nullptr) return;
    const ub::BaseCaller& base = st.caller;
    const std::string where = "the user base " + Full(base.file);
    if (!base.found) {
        // Control bytes in the name point to a wrong file layout; a readable name points to a
        // record that is somebody else's, or to none.
        const std::string what = !IsText(base.name)
                                     ? "holds no text where record " + std::to_string(st.keys.number) +
                                           "'s name goes (" + text::ShownName(base.name) + "): it is not laid out as " +
                                           st.base.board->name + "'s user base is"
                                     : "does not hold the caller as record " + std::to_string(st.keys.number) +
                                           ": " + Shown(base.problem);
        c.warnings.push_back(where + " " + what +
                             "; the call leaves the caller outside the rule (level unchanged, a note in JAMBEX.ERR);"
                             " fix: make the UserBase line name this board's kind and directory");
        return;
    }
    // Both counts must be 0: logons without posts are an ordinary ratio of 0. A caller with no
    // logons also gets 0, since the ratio is not divided then.
    if (base.countsFromBase && st.posts == 0 && st.logons == 0)
        c.warnings.push_back(where + " gives 0 posts and 0 logons for the caller (posts from " +
                             Shown(st.postsFrom) + ", logons from " + Shown(st.logonsFrom) +
                             "); the call takes a ratio of 0, so a caller within the rule is reduced; fix: make the UserBase line"
                             " name the directories where this board keeps its users and messages");
    // Applies only when the base gave no reason of its own in noCount.
    if (!st.countKnown && base.noCount.empty())
        c.warnings.push_back(std::string(DropFileName(door.dropFileType)) + " carries no message count and " + where +
                             " keeps none the door reads (" + st.base.board->name + " counts posts from " +
                             st.base.board->posts +
                             "): every caller is left outside the rule; fix: have the board write DOOR.SYS");
    for (const std::string& w : base.warnings) c.warnings.push_back(Shown(w));
}
