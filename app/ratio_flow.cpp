#include "app/ratio_flow.h"

#include <string>
#include <vector>

#include "app/activity_log.h"
#include "app/board_wait.h"
#include "app/caller_standing.h"
#include "app/program_identity.h"
#include "app/ratio_decision.h"
#include "app/ratio_settings.h"
#include "core/door_context.h"
#include "os/end_trace.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "dropfiles/drop_file_items.h"
#include "framework/any_key_pause.h"
#include "framework/command_line.h"
#include "framework/detect_ansi.h"
#include "framework/key_input.h"
#include "framework/show_file.h"
#include "framework/shutdown.h"
#include "framework/startup.h"
#include "framework/watch_status.h"
#include "os/config_file.h"
#include "os/dry_run.h"
#include "os/files.h"
#include "terminal/clreol.h"
#include "terminal/delay.h"
#include "terminal/display.h"
#include "terminal/error_report.h"
#include "terminal/screen_control.h"

namespace {

// The ratio the rule took in this run, for the end-of-call line: this
// file's one state between calls of its procedures, as the rule's verdict is
// the app's and the run may end anywhere after it (DoorExit unwinds).
std::string& TakenRatio() {
    static std::string ratio;
    return ratio;
}

// The changes the activity log told of whose level the drop file alone
// carries back to the board; kept past DoorExit for the call's last word.
struct LoggedChange {
    int16_t action;
    std::string name;
    int32_t level;
    int16_t logOn;
};
std::vector<LoggedChange>& ChangesForTheDropFile() {
    static std::vector<LoggedChange> changes;
    return changes;
}

// Build-time texts of the credit lines.
constexpr const char* kAuthorCredit = " - posting ratio door";
constexpr const char* kContactText = "Questions and comments to your SysOp";

// Where an application step failed, for the error log.
constexpr int16_t kLocSettings = 1000;
constexpr int16_t kLocUserInfoRead = 1010;
constexpr int16_t kLocActivityLog = 1020;
constexpr int16_t kLocUserInfoWrite = 1030;
constexpr int16_t kLocUserInfoCheck = 1040;
constexpr int16_t kLocUserBaseRead = 1050;
constexpr int16_t kLocUserBaseWrite = 1060;

const char* const kUserInfoFile = "userinfo.dat";

// The colour and placement passed with each printed line; after every line
// all but the foreground return to their resting values.
struct PrintState {
    int fore = 0;
    int back = 0;
    int blink = 0;
    int beep = 0;
    int row = 0;
    int col = 0;
    int newline = 1;
    int centre = 0;
    int caseConv = 0;
    int codes = 0;

    void Rest() {
        int keep = fore;
        *this = PrintState{};
        fore = keep;
    }
    void Print(const std::string& text) {
        std::string t = text;
        ShowText(t, fore, back, blink, beep, row, col, newline, centre, caseConv, codes);
        Rest();
    }
};

void ShowCredits(PrintState& print) {
    bool mono = print.fore == 7;
    print.fore = mono ? 7 : 13;
    print.row = 1;
    print.centre = 1;
    print.Print(" " + door.programName + " " + door.programVersion + kAuthorCredit);
    print.fore = mono ? 7 : 5;
    print.row = 2;
    print.centre = 1;
    print.Print(kContactText);
}

void PressAnyKeyPrompt(int row, int col) {
    const ActivityScope activity("prompt");
    // One key of any kind ends it: a printable character or ENTER.
    GetInput(1, 30, 15, 0, 1, "PRESS [ANY] KEY TO CONTINUE  ", 12, 0, row, col, 0);
    ClearToEol(row, col, 0);
}

// The ratio screen stays up until any key, or for the sysop's seconds; the
// prompt goes on a row the screen leaves free, and the goodbye then comes
// where it would have come without the pause.
void ClosingPause(int16_t seconds) {
    if (seconds <= 0) return;
    const int16_t row = door.cursorRow;
    const int16_t col = door.cursorColumn;
    ShowText(std::string_view("PRESS [ANY] KEY TO CONTINUE  "), 12, 0, 0, 0, 21, 26, 0, 0, 0, 0);
    AnyKeyPause(seconds, true);
    ClearToEol(21, 26, 0);
    ShowText(std::string_view{}, 0, 0, 0, 0, row, col, 0, 0, 0, 0);
}

// The board's log is a record, not the call: a log that cannot be written
// is noted once in the error log (noted: already, in this call) and the call goes on.
void LogLine(int16_t action, const RatioSettings& s, const std::string& ratioText,
             const std::string& name, int32_t level, bool& noted, bool kept = true) {
    try {
        if (kept)
            WriteActivityLine(action, s.activityLogOn, ratioText, name, level);
        else
            WriteNotKeptLine(action, s.activityLogOn, name, level);
    } catch (const DoorFault& f) {
        if (!noted) NoteError(kLocActivityLog, f.code);
        noted = true;
    }
}

void EndSequence(const UserInfoList& list) {
    NewLines(1);
    try {
        if (!WriteUserInfoList(kUserInfoFile, list)) NoteError(kLocUserInfoWrite, err::kPermissionDenied);
    } catch (const DoorFault& f) {
        ErrorReport(kLocUserInfoWrite, f.code);
    }
    NoteCallEnding("normal end");
    DoorExit("Y");
}

}  // namespace

void ReadRatioInputs(RatioSettings& settings, UserInfoList& list) {
    try {
        settings = ReadRatioSettings(ConfigFile());
    } catch (const DoorFault& f) {
        ErrorReport(kLocSettings, f.code);
    }
    CloseConfigFile();
    door.closingPause = settings.closingPause;
    // The dry run asks these two itself (CheckRatioInputs) after its report.
    const bool dryRun = pc::DryRunInForce() != nullptr;
    if (!dryRun) RequireUsableUserBase(settings);

    pc::RemoveStaleReplacements(kUserInfoFile);
    try {
        list = ReadUserInfoList(kUserInfoFile);
    } catch (const DoorFault& f) {
        ErrorReport(kLocUserInfoRead, f.code);
    }
    if (!dryRun) CheckUserInfoWriteBack();
}

void CheckUserInfoWriteBack() {
    // The end rewrites the list; one that cannot be replaced ends the call
    // now, before a screen or a log line tells of a level it would not keep.
    try {
        pc::CheckReplaceable(kUserInfoFile);
    } catch (const DoorFault& f) {
        ErrorReport(kLocUserInfoCheck, f.code, "Cannot be written back: " + FaultText(f.code));
    }
}

void ApplyLevelChange(const LevelChange& c, UserInfoList& list) {
    door.securityLevel = c.level;
    list[12] = c.name;
    // A drop file that is this door's own list (USERINFO.DAT) is rewritten
    // last by the drop-file floor, so the new level name must reach it there
    // too; one elsewhere is another program's file and keeps its own.
    if (DropFileHoldsLevelName() && pc::SameFile(door.dropFilePath, kUserInfoFile)) SetDropFileLevelName(c.name);
}

namespace {

// What one call works with, from the settings to the decision.
struct RatioCall {
    RatioSettings settings;
    UserInfoList list;
    PrintState print;
    bool logNoted = false;
    CallerStanding standing;
    RatioDecision decision;
    bool colour = false;  // the caller has ANSI: the screens in colour
};

void StartCall(RatioCall& call) {
    door.programName = kProgramName;
    door.programVersion = ScreenVersion();
    StartDoor();
    ArmBoardWait();
    ReadRatioInputs(call.settings, call.list);
    DetectAnsi();
    ClearScreen(0);
}

// The ratio, and whether the caller is inside the rule at all, from the
// level the call started with; the "executed" line.
void Decide(RatioCall& call) {
    try {
        call.standing = ReadCallerStanding(call.settings);
    } catch (const DoorFault& f) {
        ErrorReport(kLocUserBaseRead, f.code);
    }
    call.decision = DecideStanding(call.settings, call.standing);
    LogLine(kLogExecuted, call.settings, call.decision.ratioText, "", 0, call.logNoted);
    TakenRatio() = call.decision.noMessageCount ? std::string() : call.decision.ratioText;
}

// Callers outside the rule see the credits and nothing else is done.
void EndOutsideTheRule(RatioCall& call) {
    ShowCredits(call.print);
    EndSequence(call.list);
}

void ChooseColours(RatioCall& call) {
    call.colour = door.ansiDetected == -1;
    call.print.fore = call.colour ? 13 : 7;
    call.print.back = 0;
}

void ShowTitle() {
    SetActivity("title");
    std::string path = pc::PathInDirectory(door.genDirectory, door.ansiDetected == -1 ? "title.scr" : "title.bbs");
    ShowFile(path, 0, 1);
    PressAnyKeyPrompt(21, 26);
}

// The requirement, the board and where the caller stands.
void ShowRatioScreen(RatioCall& call) {
    PrintState& print = call.print;
    const RatioDecision& d = call.decision;
    ClearScreen(0);
    SetActivity("ratio screen");
    ShowCredits(print);

    if (call.colour) print.fore = 14;
    print.row = 5;
    print.centre = 1;
    print.Print("  A Posting Ratio of" + text::SignBlank(d.requiredRatio) +
                " Messages per 100 Logons or       Has Been Established");

    if (call.colour) print.back = 1;
    print.row = 5;
    print.col = 52;
    print.Print(text::SignBlank(d.requiredRatio) + "% ");

    print.row = 7;
    print.centre = 1;
    print.Print("For Access To Certain Areas Of The " + door.bbsName + " BBS!");

    if (call.colour) {
        print.fore = 14;
        print.back = d.belowRequired ? 4 : 1;
    }
    print.row = 10;
    print.centre = 1;
    print.Print(" Your Current Posting Ratio Is: " + d.ratioText + " ");
}

// The rule's level steps, on the level as it stands now (the sysop may have
// changed it during the title). A board's own user base gets the level
// first, so that each step's line tells what the board has: the change, or
// that the level stayed.
void ChangeLevel(RatioCall& call) {
    DecideLevel(call.decision, call.settings, door.securityLevel);
    for (const LevelChange& c : call.decision.changes) ApplyLevelChange(c, call.list);
    bool kept = false;
    try {
        kept = WriteStandingLevel(call.standing, call.decision, call.settings);
    } catch (const DoorFault& f) {
        ErrorReport(kLocUserBaseWrite, f.code);
    }
    for (const LevelChange& c : call.decision.changes)
        LogLine(c.action, call.settings, call.decision.ratioText, c.name, c.level, call.logNoted, kept);
    const dropfile::Format* format = dropfile::FormatOf(door.dropFileType);
    if (call.standing.base.board == nullptr && format != nullptr && format->writtenBack)
        for (const LevelChange& c : call.decision.changes)
            ChangesForTheDropFile().push_back({c.action, c.name, c.level, call.settings.activityLogOn});
}

void Thank(RatioCall& call) {
    PrintState& print = call.print;
    print.row = 12;
    print.centre = 1;
    print.back = 0;
    print.Print("Thank You " + door.fullName + " For Your " + (call.decision.excellent ? "Excellent " : "") +
                "Participation!");
    Delay(3);
}

void ShowShortfall(RatioCall& call) {
    PrintState& print = call.print;
    print.row = 12;
    print.centre = 1;
    print.beep = 1;
    print.Print("To Qualify For More Access You Must Increase Your Post Ratio By     ");
    print.row = 12;
    print.col = 70;
    print.back = 4;
    print.Print(text::SignBlank(call.decision.requiredRatio - call.decision.ratio) + "% ");
}

}  // namespace

std::string CallRatioText() { return TakenRatio().empty() ? "none" : TakenRatio(); }

void LogDropFileOutcome() {
    // A local call hands nothing back to a board by design.
    if (DropFileWrittenBack() || DoorCommandLine().local) return;
    const std::string notWritten = std::string(DropFileName(door.dropFileType)) + " was not written back";
    for (const LoggedChange& c : ChangesForTheDropFile()) {
        try {
            WriteNotKeptLine(c.action, c.logOn, c.name, c.level, notWritten);
        } catch (const DoorFault& f) {
            NoteError(kLocActivityLog, f.code);
            return;
        }
    }
}

void RatioMain() {
    TakenRatio().clear();
    ChangesForTheDropFile().clear();
    RatioCall call;
    StartCall(call);
    Decide(call);
    if (call.decision.outsideRule) EndOutsideTheRule(call);

    ChooseColours(call);
    if (call.decision.belowRequired) ShowTitle();
    ShowRatioScreen(call);
    if (call.decision.excellent || !call.decision.belowRequired) {
        ChangeLevel(call);
        Thank(call);
    } else {
        ShowShortfall(call);
        ChangeLevel(call);
    }
    ClosingPause(call.settings.closingPause);
    EndSequence(call.list);
}
