/*
 * Works out in memory which files a board's door needs, without writing any: each becomes a
 * PlannedFile with its path, contents and mode. PlanDoorFiles takes the configuration from
 * ConfigText and the wrappers from ready-made texts, adding the board's directory to the WWIV one.
 * The facts must be complete beforehand, with the levels settled, since their values are written
 * out unchecked.
 */
#include "app/board_setup_plan.h"

#include "app/setup_files.h"

namespace setup {

namespace {

std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// wwiv-postrix.sh finds the BBS by WWIV_DIR: set it to this board's
// directory, unless the board's environment sets one.
std::string WwivWrapperFor(const std::string& root) {
    std::string text(WwivWrapper());
    const size_t firstLine = text.find('\n');
    const std::string line = "WWIV_DIR=${WWIV_DIR:-" + ShellQuoted(root) + "}  # the BBS directory, found by postrix --setup\n";
    // The setting goes in after the first line, since a #! line counts only at the very top of a
    // script.
    return firstLine == std::string::npos ? text + "\n" + line : text.insert(firstLine + 1, line);
}

}  // namespace

std::string ConfigText(const SetupBoard& board, const BoardFacts& f) {
    const std::string sysop = f.sysopName.empty() ? "Sysop" : f.sysopName;
    // Only the first blank splits the name: "Red Baron Two" gives "Red" and "Baron Two". A
    // one-word name leaves last empty, and its line is still written so that the lines after it
    // keep their places.
    const size_t blank = sysop.find(' ');
    const std::string first = blank == std::string::npos ? sysop : sysop.substr(0, blank);
    const std::string last = blank == std::string::npos ? "" : sysop.substr(blank + 1);
    const std::vector<std::string> lines = {
        f.dropPattern,
        f.bbsName.empty() ? "My BBS" : f.bbsName,
        first,
        last,
        "25",
        "Restricted",
        std::to_string(f.reduced.value),
        "Normal",
        std::to_string(f.normal.value),
        "Excellent",
        std::to_string(f.excellent.value),
        "0",
        std::to_string(f.exempt.value),
        f.activityLog ? "1" : "0",
        std::to_string(board.closingPause),
    };
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // UserBase comes last, so leaving it out shifts no other line.
    if (!f.userBase.empty()) text += f.userBase + "\n";
    return text;
}

SetupPlan PlanDoorFiles(const SetupBoard& board, const BoardFacts& f, const std::string& doorDir,
                        const std::string& program) {
    SetupPlan plan;
    plan.configPath = doorDir + "/postrix.cfg";
    plan.files.push_back({plan.configPath, ConfigText(board, f), 0644, false});
    plan.files.push_back({doorDir + "/postrix-node.sh", std::string(NodeWrapper()), 0755, false});
    plan.wrapper = doorDir + "/postrix-node.sh";
    if (board.wwivWrapper) {
        // The node wrapper stays in the plan; only the command the board runs changes.
        plan.files.push_back({doorDir + "/wwiv-postrix.sh", WwivWrapperFor(f.root), 0755, false});
        plan.wrapper = doorDir + "/wwiv-postrix.sh";
    }
    if (!program.empty()) plan.files.push_back({doorDir + "/postrix", program, 0777, true});
    // The titles go where the drop file sends the door; with no directory
    // there, into each node's directory and beside the wrapper, which
    // copies them into a node directory it makes.
    std::vector<std::string> titleDirs;
    if (!f.titleDir.empty()) titleDirs.push_back(f.titleDir);
    for (int n = 1; n <= f.nodes; ++n) {
        plan.subdirs.push_back("node" + std::to_string(n));
        if (f.titleDir.empty() && !f.titleWhy.empty()) titleDirs.push_back(doorDir + "/node" + std::to_string(n));
    }
    // With a titleWhy but no titleDir, 4 nodes give 5 directories and so 10 title files; with
    // neither, none are planned.
    if (f.titleDir.empty() && !f.titleWhy.empty()) titleDirs.push_back(doorDir);
    for (const std::string& dir : titleDirs) {
        plan.files.push_back({dir + "/title.scr", std::string(TitleScr()), 0644, false});
        plan.files.push_back({dir + "/title.bbs", std::string(TitleBbs()), 0644, false});
    }
    return plan;
}

}  // namespace setup
