#include "app/set_up_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/caller_standing.h"
#include "app/program_identity.h"
#include "app/ratio_decision.h"
#include "app/ratio_flow.h"
#include "app/ratio_settings.h"
#include "app/report_text.h"
#include "app/set_up_check_caller.h"
#include "app/set_up_check_configuration.h"
#include "app/set_up_check_files.h"
#include "app/set_up_check_report.h"
#include "app/set_up_check_writes.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_file_items.h"
#include "framework/shutdown.h"
#include "framework/startup.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "os/run_as_user.h"
#include "os/serial_line.h"
#include "userbase/user_base_setting.h"

namespace {

std::string Joined(const std::vector<std::string>& traces) {
    std::string out;
    // A trace shows control bytes as "?" but keeps the upper half as it is.
    for (const std::string& t : traces) out += (out.empty() ? "" : "; ") + Shown(t);
    return out;
}

// The last line of a refusal: what the real call would have ended with, or
// what its settings would make it do.
int Refused(SetUpCheck& c) {
    if (!c.warningsShown && !c.warnings.empty()) {
        Line("");
        ReportWarnings(c);
    }
    std::string why = Joined(c.run.traces);
    if (why.empty()) why = "the door would end at once";
    Line("");
    Line("refused: " + why);
    return 1;
}

// The door's identity, as a call sets it.
void BeginCheck(const CommandLine& line) {
    SetDoorCommandLine(line);
    door.programName = kProgramName;
    door.programVersion = ScreenVersion();
    Line("postrix --check " + Q(line.configPath) + (line.fd ? " FD" : ""));
    Line("");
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

// One of the checks a call makes before it shows the caller anything, run
// as the call runs it, to its end: the traces that end leaves (its reason,
// then "ERROR # code in Line location" where it is an error), or none when
// it passes.
std::vector<std::string> AskCallCheck(SetUpCheck& c, const std::function<void()>& check) {
    const size_t before = c.run.traces.size();
    try {
        check();
    } catch (const ProgramEnd&) {
        std::vector<std::string> ended(c.run.traces.begin() + static_cast<std::ptrdiff_t>(before), c.run.traces.end());
        c.run.traces.resize(before);
        if (ended.empty()) ended.push_back("the door would end at once");
        return ended;
    }
    return {};
}

// The call's own checks of what it will write back and of its line, in the
// order the call makes them: the first that fails is how the call would end
// (its traces the refusal); each later one is a warning, for it would end
// the call once the first is mended. True when one fails.
bool AskCallChecks(SetUpCheck& c, const RatioSettings& settings, const CallerLineCheck& callerLine) {
    const std::function<void()> checks[] = {
        [] { CheckDoorWriteBack(); },
        [&] {
            // The dry run opens no line: its check is whether there is one.
            if (callerLine.usable) return;
            TraceEnd("Line not usable: COM" + std::to_string(door.comPort) + " " +
                     Quoted(pc::SerialLine::DevicePath(door.comPort)) + " is no serial device");
            throw ProgramEnd{};
        },
        [&] { RequireUsableUserBase(settings); },
        [] { CheckUserInfoWriteBack(); },
    };
    bool ended = false;
    for (const auto& check : checks) {
        const std::vector<std::string> traces = AskCallCheck(c, check);
        if (traces.empty()) continue;
        if (!ended) {
            c.run.traces.insert(c.run.traces.end(), traces.begin(), traces.end());
            c.warnings.push_back("the call ends at start-up: " + Joined(traces));
        } else {
            c.warnings.push_back("once that is mended, the call ends at: " + Joined(traces));
        }
        ended = true;
    }
    return ended;
}

int CheckSteps(SetUpCheck& c, const CommandLine& line, const std::string& as) {
    BeginCheck(line);
    if (!as.empty()) {
        Line(as + ".");
        Line("");
    }
    if (!LinksFollowed(c, {{"the configuration", line.configPath}})) return Refused(c);
    const std::vector<std::string> lines = ReportConfigurationLines(line.configPath);
    Note(c, DropPathDoubts(lines));

    RatioSettings settings;
    UserInfoList list;
    if (!ReadSetUp(settings, list)) {
        WarnAboutMissingDropFile(c, line);
        return Refused(c);
    }
    if (!GeneralDirectoryUsable(c)) return Refused(c);
    const DropFileCompanion companion = CompanionOfDropFile();
    if (!LinksFollowed(c, {{"the drop file", door.dropFilePath},
                           {"the user file", door.userFilePath},
                           {companion.what, companion.path},
                           {"the user list", kUserInfoFile}}))
        return Refused(c);
    CheckSettingsAsWritten(c, lines);
    WarnAboutLogLinks(c, settings);
    ReportSettings(settings);
    Line("");
    const CallerLineCheck callerLine = CheckCallerLine(line);
    ReportFiles(settings, callerLine.text);
    // Read from the board's user base, when one is named, read-only; a
    // setting the call refuses is reported as its end, the rest read
    // without it.
    RatioSettings usable = settings;
    if (!ub::ParseUserBaseSetting(settings.userBase).problem.empty()) usable.userBase.clear();
    const CallerStanding standing = ReadCallerStanding(usable);
    if (!LinksFollowed(c, {{"the user base", standing.caller.file}})) return Refused(c);
    ReportCaller(standing);

    const RatioDecision d = DecideStanding(usable, standing);
    ReportUserBase(standing, d, settings);
    for (const std::string& w : LevelNameWarnings(standing, settings)) c.warnings.push_back(Shown(w));
    WarnAboutUserBase(c, standing);
    if (!CaptureCallWrites(d, settings, list)) return Refused(c);
    ReportDecision(d, settings, list, standing);
    ReportWrites(c);

    WarnAboutWhereRun(c, line);
    WarnAboutFiles(c, line, settings);
    const bool ends = AskCallChecks(c, settings, callerLine);
    ReportWarnings(c);
    if (ends) return Refused(c);
    Line("");
    Line("The call would run.");
    return 0;
}

}  // namespace

namespace {

int CheckHere(const CommandLine& line, const std::string& as) {
    SetUpCheck c;
    try {
        return CheckSteps(c, line, as);
    } catch (const std::bad_alloc&) {
        // The check reads no more than a call does; where even that is more
        // than the memory allowed, the sysop gets the refusal, not a crash.
        c.run.traces.push_back("out of memory");
        return Refused(c);
    }
}

std::string UserText(uid_t uid) {
    const std::string name = pc::UserName(uid);
    return (name.empty() ? "user" : Q(name)) + " (uid " + std::to_string(uid) + ")";
}

}  // namespace

int RunSetUpCheck(const CommandLine& line) {
    if (::geteuid() != 0) return CheckHere(line, "");
    // Root may write what the board's user may not: the check asks as the
    // user the board runs the door as, the owner of the door's configuration.
    struct stat st {};
    const std::string config = pc::ResolvePath(line.configPath);
    if (::stat(config.c_str(), &st) != 0 || st.st_uid == 0)
        return CheckHere(line, "Run as root on a configuration of root's: checked as root, who may write files the "
                               "board's user may not; run it as the board's user to check as that user");
    const std::string who = UserText(st.st_uid) + ", the owner of " + Full(line.configPath);
    std::string problem;
    const int status = pc::RunAsUser(
        st.st_uid, st.st_gid, [&] { return CheckHere(line, "Run as root: checked as " + who + ", as the board runs the door"); },
        problem);
    if (status >= 0) return status;
    return CheckHere(line, "Run as root: cannot check as " + who + " (" + problem +
                               "), so checked as root, who may write files that user may not");
}
