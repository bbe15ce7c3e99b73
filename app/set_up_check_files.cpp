/*
 * Looks at the files a call would open or write, prints the "Files:" block and gathers warnings
 * about them. LinksFollowed and GeneralDirectoryUsable can refuse: they return false and leave the
 * reason in the run's traces. The other checks add warnings and let the report go on. The paths
 * come largely from the shared door context, so the drop file's values must be in place first, and
 * WarnAboutFiles also needs the captured writes in c.run.
 */
#include "app/set_up_check_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/activity_log.h"
#include "app/report_text.h"
#include "core/door_context.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_file_items.h"
#include "os/end_trace.h"
#include "os/files.h"

namespace {

// access() tests the real user's rights and fails for a path that does not exist, so for a file
// still to be created the directory has to be asked about instead.
bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace

bool LinksFollowed(SetUpCheck& c, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> refusals;
    for (const auto& [what, path] : files) {
        // An empty path means there is no such file to look at, so the pair is passed over.
        if (path.empty()) continue;
        const std::string refusal = pc::LinkNotFollowed(path);
        if (refusal.empty()) continue;
        c.warnings.push_back(what + " " + Full(path) + " is reached through a link of another user: not shown");
        refusals.push_back(refusal);
    }
    // Every file is looked at before this point, so one run names all the refused links. On
    // refusal the warnings gathered so far are printed here, and the reasons join the traces after
    // that, behind those already there.
    if (refusals.empty()) return true;
    ReportWarnings(c);
    c.run.traces.insert(c.run.traces.end(), refusals.begin(), refusals.end());
    return false;
}

bool GeneralDirectoryUsable(SetUpCheck& c) {
    // An empty directory name passes, since it holds no control byte; ReportFiles shows it as the
    // current directory.
    if (!pc::HasControlByte(door.genDirectory)) return true;
    c.run.traces.push_back("the general directory " + Quoted(door.genDirectory) +
                           " holds a control byte: no title file or activity log can be opened there");
    return false;
}

void WarnAboutMissingDropFile(SetUpCheck& c, const CommandLine& line) {
    // A path that names no format, or no file at all, has its own refusal.
    if (dropfile::FormatForPath(door.dropFilePath) == nullptr || pc::HasControlByte(door.dropFilePath)) return;
    if (Exists(door.dropFilePath)) return;
    // The marker file belongs beside the configuration file, which need not be the directory the
    // check runs in, so its path is built from the configuration's resolved path.
    const std::string doorDir = pc::DirectoryOf(pc::ResolvePath(line.configPath));
    c.warnings.push_back(
        "the drop file " + Full(door.dropFilePath) +
        " is not there now: boards write it for a call only (WWIV empties the node's temp directory at logoff;"
        " Envy and Magicka write it only as they start a door), so a check between calls finds none; to check during"
        " a call, create " + Full(pc::PathInDirectory(doorDir, "check-next-call")) +
        " and make a call: the board's next call through postrix-node.sh (or wwiv-postrix.sh) writes this report"
        " to check-report.txt in its node directory, as the board's user, before the door runs, and removes the"
        " file");
}

void WarnAboutWhereRun(SetUpCheck& c, const CommandLine& line) {
    const std::string doorDir = pc::DirectoryOf(pc::ResolvePath(line.configPath));
    // Both conditions must hold: the current directory is the one holding the configuration, and
    // the wrapper script stands in it. A check run from a node directory below it therefore gets
    // no warning.
    if (!pc::SameFile(doorDir, ".") || !Exists(pc::PathInDirectory(doorDir, "postrix-node.sh"))) return;
    // A name relative to the door's directory: node number 3 gives "node3", which serves both in
    // the path shown and in the cd command of the fix.
    const std::string node = "node" + std::to_string(door.nodeNumber);
    c.warnings.push_back("the check runs in the door's directory " + Full(".") + ", but postrix-node.sh there runs" +
                         " the door in " + Full(node) + ": the userinfo.dat, JAMBEX.ERR and title files this report"
                         " names are not the call's; fix: run it there (cd " + node + " && PCBNODE=" +
                         std::to_string(door.nodeNumber) + " postrix --check ...), or create check-next-call");
}

void WarnAboutLogLinks(SetUpCheck& c, const RatioSettings& s) {
    std::vector<std::string> logs = {"JAMBEX.ERR"};
    // The error log is checked for every call, the activity log only when it is switched on, since
    // otherwise no line would go there. An empty answer from LinkNotFollowed means the path raises
    // no objection.
    if (s.activityLogOn != 0) logs.push_back(ActivityLogPath(door.genDirectory, door.nodeNumber));
    for (const std::string& log : logs) {
        const std::string refusal = pc::LinkNotFollowed(log);
        if (!refusal.empty()) c.warnings.push_back("a call writes nothing to " + Full(log) + ": " + Shown(refusal));
    }
}

void ReportFiles(const RatioSettings& settings, const std::string& callerLine) {
    Line("Files:");
    Item("drop file", std::string(DropFileName(door.dropFileType)) + ", " + Full(door.dropFilePath));
    Item("message count", CarriesMessageCount(door.dropFileType) ? "carried" : "not carried by this format");
    // Shown only where a user file path is set, so its absence from the block means there is none
    // for this call.
    if (!door.userFilePath.empty()) Item("user file", Full(door.userFilePath));
    Item("general dir", door.genDirectory.empty() ? "(the current directory)" : Q(door.genDirectory));
    for (const char* title : {"title.scr", "title.bbs"}) {
        const std::string path = pc::PathInDirectory(door.genDirectory, title);
        Item(title, Full(path) + (Exists(path) ? "" : " (missing)"));
    }
    // The path is printed even with logging off, so the sysop sees where lines would go once it is
    // switched on.
    Item("activity log", Full(ActivityLogPath(door.genDirectory, door.nodeNumber)) +
                             (settings.activityLogOn != 0 ? "" : " (off)"));
    Item("userinfo.dat", Full(kUserInfoFile) + (Exists(kUserInfoFile) ? "" : " (missing: empty items)"));
    Item("error log", Full("JAMBEX.ERR"));
    Item("caller's line", callerLine);
    Line("");
}

void WarnAboutFiles(SetUpCheck& c, const CommandLine& line, const RatioSettings& s) {
    // With a user base named, the count comes from there instead.
    if (CarriesMessageCount(door.dropFileType) && door.messagesLeft == 0 && s.userBase.empty())
        if (const std::string sign = ZeroCountBoardSign(); !sign.empty())
            c.warnings.push_back("the message count is 0, and " + sign +
                                 ", so every ratio is 0; see its recipe in the sysop guide (Recipes for Linux boards)");
    // A user base silences this warning and the one above, because the count then comes from
    // there. The two cannot both appear, as they need opposite answers from CarriesMessageCount.
    if (!CarriesMessageCount(door.dropFileType) && s.userBase.empty())
        c.warnings.push_back(std::string(DropFileName(door.dropFileType)) +
                             " carries no message count: every caller is left outside the rule; fix: have the board"
                             " write DOOR.SYS, or name its user base on a UserBase line");
    // Start-up serves such a call on the line all the same: the speed tells.
    if (door.connectSpeed == "LOCAL" && line.fd)
        c.warnings.push_back("the drop file reports a local call, but FD is given: the call is shown on standard"
                             " input and output as to a caller, with a note in JAMBEX.ERR; fix: none where the"
                             " board runs local calls on FD, else see the drop file's port and speed");
    for (const char* title : {"title.scr", "title.bbs"}) {
        const std::string path = pc::PathInDirectory(door.genDirectory, title);
        if (!Exists(path))
            c.warnings.push_back("the title file " + Full(path) + " is missing: a caller below the ratio sees no title (" +
                                 (std::string(title) == "title.scr" ? "title.scr is for ANSI callers" : "title.bbs is for the others") +
                                 "); fix: put it there, or make the general directory the drop file names the one"
                                 " it is in");
    }
    if (s.activityLogOn != 0) {
        // The path is resolved before its directory is taken, so the directory tested is the one
        // the log would really land in.
        const std::string dir = pc::DirectoryOf(pc::ResolvePath(ActivityLogPath(door.genDirectory, door.nodeNumber)));
        struct stat st {};
        // A name that exists but is no directory counts as missing too. The access test below asks
        // for search as well as write permission, because creating a file in a directory takes
        // both.
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            c.warnings.push_back("the activity-log directory " + Full(dir) +
                                 " is missing: the call writes no activity line (a note in JAMBEX.ERR) and runs on;"
                                 " fix: make it, or set ActivityLogOn to 0");
        else if (::access(dir.c_str(), W_OK | X_OK) != 0)
            c.warnings.push_back("the activity-log directory " + Full(dir) +
                                 " is not writable by this user: the call writes no activity line (a note in"
                                 " JAMBEX.ERR) and runs on; fix: let the board's user write there");
    }
    // The drop file and the list are the call's own start-up checks (the
    // verdict); any other file it writes back is only found at the end.
    for (const pc::CapturedWrite& w : c.run.writes) {
        // Appends are left out because the log directory has been tested above, and a log that
        // cannot be written does not stop the call.
        if (w.kind == pc::CapturedWrite::kAppend) continue;
        // Both names are resolved before comparing, so that a relative or differently written name
        // still matches the path in the captured write.
        if (w.path == pc::ResolvePath(door.dropFilePath) || w.path == pc::ResolvePath(kUserInfoFile)) continue;
        const bool lineFile = w.kind == pc::CapturedWrite::kReplace;
        // An existing file must be writable itself, and a file that is replaced whole needs a
        // writable directory as well. A writable file in a read-only directory thus passes for
        // kWriteAt but brings the warning for kReplace. For a file not there yet, the directory
        // alone decides.
        const bool ok = Exists(w.path) ? Writable(w.path) && (!lineFile || Writable(pc::DirectoryOf(w.path)))
                                       : Writable(pc::DirectoryOf(w.path));
        if (!ok)
            c.warnings.push_back(Full(w.path) + " cannot be written by this user: the call ends with an error when it"
                                 " writes it back at its end, after the caller saw the new level; fix: let the"
                                 " board's user write it");
    }
}
