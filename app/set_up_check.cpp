#include "app/set_up_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/activity_log.h"
#include "app/caller_standing.h"
#include "app/program_identity.h"
#include "app/ratio_decision.h"
#include "app/ratio_flow.h"
#include "app/ratio_settings.h"
#include "app/report_text.h"
#include "app/settings_check.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "dropfiles/pcboard_records.h"
#include "framework/shutdown.h"
#include "framework/startup.h"
#include "os/config_file.h"
#include "os/dry_run.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "os/serial_line.h"
#include "os/text_file.h"
#include "terminal/dos_services.h"
#include "userbase/board_table.h"

namespace {

constexpr const char* kUserInfoFile = "userinfo.dat";

void Line(const std::string& s) { std::printf("%s\n", s.c_str()); }

void Item(const std::string& name, const std::string& value) {
    std::string padded = "  " + name;
    if (padded.size() < 18) padded.resize(18, ' ');
    Line(padded + value);
}

// A path as a call would resolve it, from the root, so the sysop sees which
// file is meant whatever the board's current directory.
std::string Full(const std::string& path) {
    std::string resolved = pc::ResolvePath(path);
    if (!resolved.empty() && resolved[0] == '/') return Q(resolved);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return Q(resolved);
    if (resolved.rfind("./", 0) == 0) resolved.erase(0, 2);
    return Q(std::string(cwd) + "/" + resolved);
}

bool Exists(const std::string& path) { return FileExists(pc::ResolvePath(path)) == -1; }

bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

// The configuration's lines as the door's reader returns them.
std::vector<std::string> ConfigurationLines(const std::string& path) {
    std::vector<std::string> lines;
    try {
        OpenConfigFile(path);
        std::string l;
        while (ReadConfigLine(l)) lines.push_back(l);
    } catch (const DoorFault&) {
        // start-up reports the same failure below
    }
    CloseConfigFile();
    return lines;
}

std::string OnOff(int16_t v) { return v != 0 ? "on" : "off"; }

std::string Defaulted(int16_t value, int16_t fallback) {
    return value == 0 ? std::to_string(fallback) + " (0 read: the default)" : std::to_string(value);
}

void ReportSettings(const RatioSettings& s) {
    Line("Settings (defaults applied):");
    Item("RequiredRatio", Defaulted(s.requiredRatio, kDefaultRequiredRatio));
    Item("ReducedName", Q(s.reducedName));
    Item("ReducedLevel", Defaulted(s.reducedLevel, kDefaultReducedLevel));
    Item("NormalName", Q(s.normalName));
    Item("NormalLevel", Defaulted(s.normalLevel, kDefaultNormalLevel));
    Item("ExcellentName", Q(s.excellentName));
    Item("ExcellentLevel", Defaulted(s.excellentLevel, kDefaultExcellentLevel));
    Item("(not used)", std::to_string(s.reservedNumber));
    Item("ExemptLevel", Defaulted(s.exemptLevel, kDefaultExemptLevel));
    Item("ActivityLogOn", std::to_string(s.activityLogOn) + " (" + OnOff(s.activityLogOn) + ")");
    Item("ClosingPause", s.closingPause > 0 ? std::to_string(s.closingPause) + " seconds" : "none");
    Item("UserBase", s.userBase.empty() ? "none: the drop file alone" : Q(s.userBase));
}

std::string RuleText(const RatioDecision& d, const RatioSettings& s) {
    if (d.notInUserBase) return "outside the rule: the board's user base does not hold the caller";
    if (d.noMessageCount)
        return std::string("outside the rule: ") + DropFileName(door.dropFileType) +
               " carries no message count, so no ratio is taken";
    if (d.outsideRule) {
        const int32_t reduced = OrDefault(s.reducedLevel, kDefaultReducedLevel);
        if (door.securityLevel < reduced)
            return "outside the rule: level " + std::to_string(door.securityLevel) + " is below ReducedLevel " +
                   std::to_string(reduced);
        return "outside the rule: level " + std::to_string(door.securityLevel) + " is at or above ExemptLevel " +
               std::to_string(OrDefault(s.exemptLevel, kDefaultExemptLevel));
    }
    if (d.excellent) return "a ratio of 50 or more: the excellent rule (then the normal rule)";
    if (!d.belowRequired) return "at or above the required ratio: the normal rule";
    return "below the required ratio: the title file, the shortfall and the reduce rule";
}

// The first count lines of the text file at path, read as a call reads
// them; more tells whether any text follows them (without holding it).
std::vector<std::string> FirstLines(const std::string& path, size_t count, bool& more) {
    std::vector<std::string> lines;
    more = false;
    pc::TextFile file(path);
    std::string l;
    while (lines.size() < count && file.NextLine(l)) lines.push_back(l);
    bool ended = false;
    more = lines.size() == count && file.NextPiece(l, ended);
    return lines;
}

// The bytes of the file at path from offset on, at most n of them.
std::string BytesAt(const std::string& path, int64_t offset, size_t n) {
    const int64_t size = pc::FileSize(path);
    if (size <= offset) return {};
    return pc::ReadAt(path, offset, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - offset)));
}

// What each captured write would change in the file as it is now. Only what
// the write itself covers is read: a drop file can be far larger than the
// memory the door has.
void ReportWrite(const pc::CapturedWrite& w) {
    const bool had = Exists(w.path);
    switch (w.kind) {
        case pc::CapturedWrite::kAppend:
            Line("  " + Full(w.path) + (had ? "" : " (created)") + ": one line appended");
            Line("    + " + Q(text::TrimRight(w.bytes.substr(0, w.bytes.find('\r')))));
            break;
        case pc::CapturedWrite::kReplace: {
            Line("  " + Full(w.path) + (had ? ": rewritten" : ": created"));
            const std::vector<std::string> after = pc::SplitLines(w.bytes);
            bool more = false;
            std::vector<std::string> before;
            try {
                if (had) before = FirstLines(w.path, after.size(), more);
            } catch (const DoorFault&) {
                // not readable now: every line counts as new
            }
            size_t changed = 0;
            for (size_t i = 0; i < after.size(); ++i) {
                const bool inBefore = i < before.size();
                if (inBefore && before[i] == after[i]) continue;
                ++changed;
                Line("    line " + std::to_string(i + 1) + ": " + (inBefore ? Q(before[i]) : "(none)") + " -> " +
                     Q(after[i]));
            }
            if (more) {
                ++changed;
                Line("    line " + std::to_string(after.size() + 1) + " and any after it: (dropped)");
            }
            if (changed == 0) Line("    no line changes");
            break;
        }
        case pc::CapturedWrite::kWriteAt: {
            Line("  " + Full(w.path) + ": " + std::to_string(w.bytes.size()) + " bytes written at offset " +
                 std::to_string(w.offset));
            std::string now;
            try {
                if (had) now = BytesAt(w.path, w.offset, w.bytes.size());
            } catch (const DoorFault&) {
                // not readable now: every byte counts as new
            }
            const auto same = [&](size_t k) { return k < now.size() && now[k] == w.bytes[k]; };
            size_t changed = 0;
            for (size_t i = 0; i < w.bytes.size(); ++i) {
                if (same(i)) continue;
                size_t end = i;
                while (end + 1 < w.bytes.size() && !same(end + 1)) ++end;
                ++changed;
                std::string from, to;
                for (size_t k = i; k <= end; ++k) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", k < now.size() ? static_cast<unsigned char>(now[k]) : 0);
                    from += hex;
                    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(w.bytes[k]));
                    to += hex;
                }
                Line("    bytes " + std::to_string(w.offset + static_cast<int64_t>(i)) + "-" +
                     std::to_string(w.offset + static_cast<int64_t>(end)) + ": " + from + " -> " + to);
                i = end;
            }
            if (changed == 0) Line("    no byte changes");
            break;
        }
    }
}

// The caller's record in the board's user base, and what a call would
// change there; the base was read read-only.
void ReportUserBase(const CallerStanding& st, const RatioDecision& d) {
    if (st.base.board == nullptr) return;
    const ub::BoardRow& board = *st.base.board;
    const ub::BaseCaller& c = st.caller;
    Line("User base:");
    Item("setting", Q(st.base.text));
    Item("board", board.name);
    Item("file", Full(c.file));
    if (!c.found) {
        Item("record", std::to_string(st.keys.number) + " not the caller: " + Shown(c.problem));
        Item("change", "none: the caller is left outside the rule (noted in JAMBEX.ERR)");
        Line("");
        return;
    }
    Item("record", std::to_string(c.number) + " " + Q(c.name));
    Item("posts", std::to_string(st.posts) + " from " + Shown(st.postsFrom));
    Item("logons", std::to_string(st.logons) + " from " + Shown(st.logonsFrom));
    Item("field", Shown(c.field));
    if (d.changes.empty()) {
        Item("change", "none: " + (c.oldValue.empty() ? std::string("(as it is)") : Shown(c.oldValue)) + " stays");
    } else {
        const std::string to = board.doorKeepsLevel
                                   ? Q(d.changes.back().name) + ", '" + std::to_string(d.finalLevel) + "'"
                                   : std::to_string(d.finalLevel);
        Item("change", Shown(c.oldValue) + " -> " + to);
    }
    Item("honoured", board.honoured);
    Item("lock", board.lock);
    Line("");
}

struct Check {
    pc::DryRun run;  // the whole check: it writes nothing and waits for nothing
    std::vector<std::string> warnings;
    bool warningsShown = false;
    // What the settings would make the call do that nobody means: each ends
    // the dry run as a refusal, after the whole report.
    std::vector<std::string> refusals;
};

void ReportWarnings(Check& c) {
    Line("Warnings:");
    for (const std::string& w : c.warnings) Line("  " + w);
    if (c.warnings.empty()) Line("  none");
    c.warningsShown = true;
}

// The last line of a refusal: what the real call would have ended with, or
// what its settings would make it do.
int Refused(Check& c) {
    if (!c.warningsShown && !c.warnings.empty()) {
        Line("");
        ReportWarnings(c);
    }
    std::string why;
    // A trace shows control bytes as "?" but keeps the upper half as it is.
    for (const std::string& t : c.run.traces) why += (why.empty() ? "" : "; ") + Shown(t);
    for (const std::string& r : c.refusals) why += (why.empty() ? "" : "; ") + r;
    if (why.empty()) why = "the door would end at once";
    Line("");
    Line("refused: " + why);
    return 1;
}

// The boards that write 0 on DOOR.SYS line 52 for every caller, told from a
// caller who has not posted by what they write on lines 33 and 34; nullptr
// for any other drop file.
const char* ZeroCountBoards() {
    if (door.dropFileType != 3 && door.dropFileType != 8) return nullptr;
    if (text::Upper(door.mainDirectory) == "X:\\MAIN\\") return "ENiGMA\xC2\xBD";  // UTF-8, as the report is
    if (door.mainDirectory.empty() && door.genDirectory.empty()) return "Envy, Talisman or Magicka";
    return nullptr;
}

void WarnAboutFiles(Check& c, const CommandLine& line, const RatioSettings& s) {
    // With a user base named, the count comes from there instead.
    if (CarriesMessageCount(door.dropFileType) && door.messagesLeft == 0 && s.userBase.empty())
        if (const char* boards = ZeroCountBoards())
            c.warnings.push_back(std::string("the message count is 0, and lines 33 and 34 are as ") + boards +
                                 " writes them: that board writes 0 on line 52 for every caller, so every ratio"
                                 " is 0; see its recipe in the sysop guide (Recipes for Linux boards)");
    if (!CarriesMessageCount(door.dropFileType))
        c.warnings.push_back(std::string(DropFileName(door.dropFileType)) +
                             " carries no message count: every caller is left outside the rule");
    // Start-up serves such a call on the line all the same: the speed tells.
    if (door.connectSpeed == "LOCAL" && line.fd)
        c.warnings.push_back("the drop file reports a local call, but FD is given");
    for (const char* title : {"title.scr", "title.bbs"}) {
        const std::string path = pc::PathInDirectory(door.genDirectory, title);
        if (!Exists(path)) c.warnings.push_back("title file " + Q(path) + " is missing");
    }
    if (s.activityLogOn != 0) {
        const std::string dir = pc::DirectoryOf(pc::ResolvePath(ActivityLogPath(door.genDirectory, door.nodeNumber)));
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            c.warnings.push_back("activity-log directory " + Q(dir) + " is missing");
        else if (::access(dir.c_str(), W_OK | X_OK) != 0)
            c.warnings.push_back("activity-log directory " + Q(dir) + " is not writable");
    }
    for (const pc::CapturedWrite& w : c.run.writes) {
        if (w.kind == pc::CapturedWrite::kAppend) continue;
        const bool lineFile = w.kind == pc::CapturedWrite::kReplace;
        const bool ok = Exists(w.path) ? Writable(w.path) && (!lineFile || Writable(pc::DirectoryOf(w.path)))
                                       : Writable(pc::DirectoryOf(w.path));
        if (!ok) c.warnings.push_back("the door could not write back " + Q(w.path));
    }
}

// The caller's line as a call would open it, and whether it can be opened.
struct CallerLineCheck {
    std::string text;
    bool usable = true;
};

CallerLineCheck CheckCallerLine(const CommandLine& line) {
    if (door.localMode == 1) return {"none (a local call)", true};
    if (line.fd) return {"FD: standard input and output", true};
    const std::string device = pc::SerialLine::DevicePath(door.comPort);
    struct stat st {};
    const bool usable = !device.empty() && ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    return {"COM" + std::to_string(door.comPort) + ", " + Q(device) + (usable ? "" : " (no such device)"), usable};
}

// The door's identity, as a call sets it.
void BeginCheck(const CommandLine& line) {
    SetDoorCommandLine(line);
    door.programName = kProgramName;
    door.programVersion = ScreenVersion();
    Line("postrix --check " + Q(line.configPath) + (line.fd ? " FD" : ""));
    Line("");
}

std::vector<std::string> ReportConfigurationLines(const std::string& path) {
    Line("Configuration lines as read:");
    std::vector<std::string> lines = ConfigurationLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
        char n[24];
        std::snprintf(n, sizeof n, "%4zu", i + 1);
        Line(std::string(n) + "  " + Shown(lines[i]));
    }
    if (lines.empty()) Line("  (none)");
    Line("");
    return lines;
}

void Note(Check& c, const std::vector<SetUpDoubt>& doubts) {
    for (const SetUpDoubt& d : doubts) {
        c.warnings.push_back(d.text);
        if (d.refuses) c.refusals.push_back(d.text);
    }
}

// The settings begin after the framework's lines: four, and GTUSER.BBS's
// port and node where the file has them.
void CheckSettingsAsWritten(Check& c, const std::vector<std::string>& lines) {
    const size_t firstSetting = door.dropFileType == dropfile::kGtUserBbs ? std::min<size_t>(6, lines.size()) : 4;
    // PCBOARD.SYS and USERS.SYS write the level into the board's user record.
    const bool byteLevels = IsRecordFormat(door.dropFileType);
    Note(c, SettingsDoubts(lines, firstSetting, byteLevels));
}

// Start-up and the application's own reads, as a call makes them. False when
// the call would end there.
bool ReadSetUp(RatioSettings& settings, UserInfoList& list) {
    try {
        ReadDoorSetUp();
        ReadRatioInputs(settings, list);
    } catch (const ProgramEnd&) {
        return false;
    }
    return true;
}

void ReportFiles(const RatioSettings& settings, const CallerLineCheck& callerLine) {
    Line("Files:");
    Item("drop file", std::string(DropFileName(door.dropFileType)) + ", " + Full(door.dropFilePath));
    Item("message count", CarriesMessageCount(door.dropFileType) ? "carried" : "not carried by this format");
    if (!door.userFilePath.empty()) Item("user file", Full(door.userFilePath));
    Item("general dir", door.genDirectory.empty() ? "(the current directory)" : Q(door.genDirectory));
    for (const char* title : {"title.scr", "title.bbs"}) {
        const std::string path = pc::PathInDirectory(door.genDirectory, title);
        Item(title, Full(path) + (Exists(path) ? "" : " (missing)"));
    }
    Item("activity log", Full(ActivityLogPath(door.genDirectory, door.nodeNumber)) +
                             (settings.activityLogOn != 0 ? "" : " (off)"));
    Item("userinfo.dat", Full(kUserInfoFile) + (Exists(kUserInfoFile) ? "" : " (missing: empty items)"));
    Item("error log", Full("JAMBEX.ERR"));
    Item("caller's line", callerLine.text);
    Line("");
}

void ReportCaller(const CallerStanding& standing) {
    Line("Caller:");
    Item("name", Q(door.fullName));
    Item("level", std::to_string(door.securityLevel));
    Item("times on", std::to_string(standing.logons));
    Item("messages", standing.countKnown ? std::to_string(standing.posts) : "(not carried)");
    Item("minutes left", std::to_string(door.minutesLeft));
    // Start-up serves a call the drop file calls local on an FD line.
    Item("call", door.localMode == 1              ? "local"
                 : door.connectSpeed == "LOCAL" ? "local by the drop file, served on the FD line as a caller's"
                                                : "remote");
    Item("node", std::to_string(door.nodeNumber));
    Line("");
}

// The decision's writes, in the order a call makes them, kept by the dry
// run. False when a writer would end the call.
bool CaptureCallWrites(const RatioDecision& d, const RatioSettings& settings, UserInfoList& list) {
    try {
        WriteActivityLine(kLogExecuted, settings.activityLogOn, d.ratioText, "", 0);
        for (const LevelChange& change : d.changes) {
            ApplyLevelChange(change, list);
            WriteActivityLine(change.action, settings.activityLogOn, d.ratioText, change.name, change.level);
        }
        WriteUserInfoList(kUserInfoFile, list);
        WriteDropFileBack();
    } catch (const DoorFault&) {
        // a capture cannot fail; a writer's own check (a value that does not
        // fit its field) is reported below as its refusal
    } catch (const ProgramEnd&) {
        return false;
    }
    return true;
}

void ReportDecision(const RatioDecision& d, const RatioSettings& settings, const UserInfoList& list,
                    const CallerStanding& standing) {
    Line("Decision:");
    Item("ratio", standing.countKnown ? d.ratioText : "(none)");
    Item("required", std::to_string(d.requiredRatio) + "%");
    Item("rule", RuleText(d, settings));
    if (d.changes.empty()) {
        Item("new level", "unchanged, " + std::to_string(door.securityLevel) + " " + Q(list[12]));
    } else {
        Item("new level", std::to_string(d.finalLevel) + " " + Q(d.changes.back().name));
    }
    Line("");
}

void ReportWrites(const Check& c) {
    Line("A real call would write:");
    for (const pc::CapturedWrite& w : c.run.writes) ReportWrite(w);
    if (!IsWrittenBack(door.dropFileType) && door.dropFileType != dropfile::kNone)
        Line(std::string("  ") + DropFileName(door.dropFileType) + " is not written back: the board keeps its own level");
    Line("");
}

// A file reached through a link that a call run as root does not follow
// (os/files: LinkNotFollowed) may be anyone's: the report shows none of its
// contents, warns, and ends with why. True when no file of files is one.
bool LinksFollowed(Check& c, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> refusals;
    for (const auto& [what, path] : files) {
        if (path.empty()) continue;
        const std::string refusal = pc::LinkNotFollowed(path);
        if (refusal.empty()) continue;
        c.warnings.push_back(what + " " + Full(path) + " is reached through a link of another user: not shown");
        refusals.push_back(refusal);
    }
    if (refusals.empty()) return true;
    ReportWarnings(c);
    c.run.traces.insert(c.run.traces.end(), refusals.begin(), refusals.end());
    return false;
}

// The logs a call appends to: through such a link a call writes no line there.
void WarnAboutLogLinks(Check& c, const RatioSettings& s) {
    std::vector<std::string> logs = {"JAMBEX.ERR"};
    if (s.activityLogOn != 0) logs.push_back(ActivityLogPath(door.genDirectory, door.nodeNumber));
    for (const std::string& log : logs) {
        const std::string refusal = pc::LinkNotFollowed(log);
        if (!refusal.empty()) c.warnings.push_back("a call writes nothing to " + Full(log) + ": " + Shown(refusal));
    }
}

// A general directory with a control byte in it names no file a call can
// open: its title files and its activity log are refused.
bool GeneralDirectoryUsable(Check& c) {
    if (!pc::HasControlByte(door.genDirectory)) return true;
    c.run.traces.push_back("the general directory " + Quoted(door.genDirectory) +
                       " holds a control byte: no title file or activity log can be opened there");
    return false;
}

int CheckSteps(Check& c, const CommandLine& line) {
    BeginCheck(line);
    if (!LinksFollowed(c, {{"the configuration", line.configPath}})) return Refused(c);
    const std::vector<std::string> lines = ReportConfigurationLines(line.configPath);
    Note(c, DropPathDoubts(lines));

    RatioSettings settings;
    UserInfoList list;
    if (!ReadSetUp(settings, list) || !GeneralDirectoryUsable(c)) return Refused(c);
    if (!LinksFollowed(c, {{"the drop file", door.dropFilePath},
                           {"the user file", door.userFilePath},
                           {"the PCBOARD.SYS", door.dropFileType == dropfile::kUsersSys ? pcb::PcboardSysBeside(door.dropFilePath) : ""},
                           {"the user list", kUserInfoFile}}))
        return Refused(c);
    CheckSettingsAsWritten(c, lines);
    WarnAboutLogLinks(c, settings);
    ReportSettings(settings);
    Line("");
    const CallerLineCheck callerLine = CheckCallerLine(line);
    ReportFiles(settings, callerLine);
    // Read from the board's user base, when one is named, read-only.
    const CallerStanding standing = ReadCallerStanding(settings);
    if (!LinksFollowed(c, {{"the user base", standing.caller.file}})) return Refused(c);
    ReportCaller(standing);

    const RatioDecision d = DecideStanding(settings, standing);
    ReportUserBase(standing, d);
    if (!CaptureCallWrites(d, settings, list)) return Refused(c);
    ReportDecision(d, settings, list, standing);
    ReportWrites(c);

    WarnAboutFiles(c, line, settings);
    if (!callerLine.usable) c.warnings.push_back("neither FD nor a usable serial device");
    ReportWarnings(c);
    if (!callerLine.usable)
        c.run.traces.push_back("Line not usable: COM" + std::to_string(door.comPort) + " " +
                           Quoted(pc::SerialLine::DevicePath(door.comPort)) + " is no serial device");
    if (!callerLine.usable || !c.refusals.empty()) return Refused(c);
    Line("");
    Line("The call would run.");
    return 0;
}

}  // namespace

int RunSetUpCheck(const CommandLine& line) {
    Check c;
    try {
        return CheckSteps(c, line);
    } catch (const std::bad_alloc&) {
        // The check reads no more than a call does; where even that is more
        // than the memory allowed, the sysop gets the refusal, not a crash.
        c.run.traces.push_back("out of memory");
        return Refused(c);
    }
}
