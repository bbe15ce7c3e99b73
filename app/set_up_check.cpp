#include "app/set_up_check.h"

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
#include "core/drop_file_formats.h"
#include "dropfiles/pcboard_records.h"
#include "framework/shutdown.h"
#include "framework/startup.h"
#include "os/end_trace.h"
#include "os/serial_line.h"

namespace {

// The last line of a refusal: what the real call would have ended with, or
// what its settings would make it do.
int Refused(SetUpCheck& c) {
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

int CheckSteps(SetUpCheck& c, const CommandLine& line) {
    BeginCheck(line);
    if (!LinksFollowed(c, {{"the configuration", line.configPath}})) return Refused(c);
    const std::vector<std::string> lines = ReportConfigurationLines(line.configPath);
    Note(c, DropPathDoubts(lines));

    RatioSettings settings;
    UserInfoList list;
    if (!ReadSetUp(settings, list) || !GeneralDirectoryUsable(c)) return Refused(c);
    if (!LinksFollowed(c, {{"the drop file", door.dropFilePath},
                           {"the user file", door.userFilePath},
                           {"the PCBOARD.SYS",
                            door.dropFileType == dropfile::kUsersSys ? pcb::PcboardSysBeside(door.dropFilePath) : ""},
                           {"the user list", kUserInfoFile}}))
        return Refused(c);
    CheckSettingsAsWritten(c, lines);
    WarnAboutLogLinks(c, settings);
    ReportSettings(settings);
    Line("");
    const CallerLineCheck callerLine = CheckCallerLine(line);
    ReportFiles(settings, callerLine.text);
    // Read from the board's user base, when one is named, read-only.
    const CallerStanding standing = ReadCallerStanding(settings);
    if (!LinksFollowed(c, {{"the user base", standing.caller.file}})) return Refused(c);
    ReportCaller(standing);

    const RatioDecision d = DecideStanding(settings, standing);
    ReportUserBase(standing, d);
    WarnAboutUserBase(c, standing);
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
    SetUpCheck c;
    try {
        return CheckSteps(c, line);
    } catch (const std::bad_alloc&) {
        // The check reads no more than a call does; where even that is more
        // than the memory allowed, the sysop gets the refusal, not a crash.
        c.run.traces.push_back("out of memory");
        return Refused(c);
    }
}
