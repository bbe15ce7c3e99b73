#include "app/set_up_check_writes.h"

#include <algorithm>
#include <cstdio>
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
#include "os/files.h"
#include "os/text_file.h"

namespace {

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

void ReportAppend(const pc::CapturedWrite& w, bool had) {
    Line("  " + Full(w.path) + (had ? "" : " (created)") + ": one line appended");
    Line("    + " + Q(text::TrimRight(w.bytes.substr(0, w.bytes.find('\r')))));
}

void ReportReplace(const pc::CapturedWrite& w, bool had) {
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
        Line("    line " + std::to_string(i + 1) + ": " + (inBefore ? Q(before[i]) : "(none)") + " -> " + Q(after[i]));
    }
    if (more) {
        ++changed;
        Line("    line " + std::to_string(after.size() + 1) + " and any after it: (dropped)");
    }
    if (changed == 0) Line("    no line changes");
}

void ReportWriteAt(const pc::CapturedWrite& w, bool had) {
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
}

// What each captured write would change in the file as it is now. Only what
// the write itself covers is read: a drop file can be far larger than the
// memory the door has.
void ReportWrite(const pc::CapturedWrite& w) {
    const bool had = Exists(w.path);
    switch (w.kind) {
        case pc::CapturedWrite::kAppend:
            ReportAppend(w, had);
            break;
        case pc::CapturedWrite::kReplace:
            ReportReplace(w, had);
            break;
        case pc::CapturedWrite::kWriteAt:
            ReportWriteAt(w, had);
            break;
    }
}

}  // namespace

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
        // fit its field) is reported as its refusal
    } catch (const ProgramEnd&) {
        return false;
    }
    return true;
}

void ReportWrites(const SetUpCheck& c) {
    Line("A real call would write:");
    for (const pc::CapturedWrite& w : c.run.writes) ReportWrite(w);
    if (!IsWrittenBack(door.dropFileType) && door.dropFileType != dropfile::kNone)
        Line(std::string("  ") + DropFileName(door.dropFileType) + " is not written back: the board keeps its own level");
    Line("");
}
