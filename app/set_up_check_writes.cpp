/*
 * Runs the call's own writers so that the dry run keeps what they would write, then prints each
 * kept write beside the file as it stands. CaptureCallWrites has to come first, with a dry run
 * active, because ReportWrites only reads what has gathered in c.run.writes. Nothing reaches the
 * disk in between, so each comparison is with the board's present files.
 */
#include "app/set_up_check_writes.h"

#include <string>
#include <vector>

#include "app/activity_log.h"
#include "app/ratio_flow.h"
#include "app/report_text.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "framework/shutdown.h"
#include "os/dry_run_diff.h"

namespace {

// What each captured write would change in the file as it is now.
void ReportWrite(const pc::CapturedWrite& w) {
    // Decides between "created" and "rewritten", and tells the diff whether there is an earlier
    // content to compare with.
    const bool had = Exists(w.path);
    switch (w.kind) {
        case pc::CapturedWrite::kAppend:
            Line("  " + Full(w.path) + (had ? "" : " (created)") + ": one line appended");
            break;
        case pc::CapturedWrite::kReplace:
            Line("  " + Full(w.path) + (had ? ": rewritten" : ": created"));
            break;
        case pc::CapturedWrite::kWriteAt:
            Line("  " + Full(w.path) + ": " + std::to_string(w.bytes.size()) + " bytes written at offset " +
                 std::to_string(w.offset));
            break;
    }
    const std::vector<pc::WriteChange> changes = pc::DiffCapturedWrite(w, had);
    for (const pc::WriteChange& c : changes) {
        switch (c.kind) {
            case pc::WriteChange::kAppendedLine:
                Line("    + " + Q(text::TrimRight(c.after)));
                break;
            case pc::WriteChange::kLine:
                // A line the file does not have yet shows "(none)" as its old text, which keeps it
                // apart from a line that is there but empty.
                Line("    line " + std::to_string(c.first) + ": " + (c.hadBefore ? Q(c.before) : "(none)") + " -> " +
                     Q(c.after));
                break;
            case pc::WriteChange::kLinesDropped:
                Line("    line " + std::to_string(c.first) + " and any after it: (dropped)");
                break;
            case pc::WriteChange::kBytes:
                Line("    bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + ": " + c.before + " -> " +
                     c.after);
                break;
        }
    }
    // A rewrite with equal content still gets a line, so the sysop can tell it from a change that
    // was not shown.
    if (changes.empty() && w.kind == pc::CapturedWrite::kReplace) Line("    no line changes");
    if (changes.empty() && w.kind == pc::CapturedWrite::kWriteAt) Line("    no byte changes");
}

}  // namespace

bool CaptureCallWrites(const RatioDecision& d, const RatioSettings& settings, UserInfoList& list) {
    try {
        // The run itself is logged before any change, with an empty name and level 0 as it
        // concerns no level.
        WriteActivityLine(kLogExecuted, settings.activityLogOn, d.ratioText, "", 0);
        for (const LevelChange& change : d.changes) {
            // Each change goes into the caller's list before its log line. The list is written
            // after the loop, so it holds all changes at once.
            ApplyLevelChange(change, list);
            WriteActivityLine(change.action, settings.activityLogOn, d.ratioText, change.name, change.level);
        }
        WriteUserInfoList(kUserInfoFile, list);
        // Comes last, so a fault raised here leaves the earlier writes captured, and the function
        // still returns true.
        WriteDropFileBack();
    } catch (const DoorFault&) {
        // a capture cannot fail; a writer's own check (a value that does not
        // fit its field) is reported as its refusal
    } catch (const ProgramEnd&) {
        return false;
    }
    return true;
}

void ReportWrites(const SetUpCheck& c) {
    Line("A real call would write:");
    for (const pc::CapturedWrite& w : c.run.writes) ReportWrite(w);
    // Explains why no drop file stands among the writes above; with no drop file type there is
    // nothing to explain.
    if (!IsWrittenBack(door.dropFileType) && door.dropFileType != dropfile::kNone)
        Line(std::string("  ") + DropFileName(door.dropFileType) + " is not written back: the board keeps its own level");
    Line("");
}
