// Synchronet 3.20 and later: ctrl/main.ini names the node and data
// directories (relative to ctrl/) and the new user's level; the board takes
// the level back from DOOR.SYS line 15, below 90, its sysop level. The door
// runs at logon as an external program with event=1 in ctrl/xtrn.ini.
#include <algorithm>
#include <string>
#include <vector>

#include "app/board_setup_kinds.h"
#include "app/report_text.h"
#include "app/setup_text_formats.h"

namespace setup {

namespace {

// Used twice in ReadSynchronet: as the exempt level itself, and less one, 89, as the ceiling for
// the excellent level.
constexpr int64_t kSysopLevel = 90;  // the board ignores levels from 90 up in the read-back

// The node directories as one pattern with %PCBNODE% for the number, when
// they all follow it ("../node1/" ... "../node4/"); empty otherwise.
std::string NodePattern(const std::vector<std::pair<std::string, std::string>>& nodes) {
    // The early return also protects the nodes[0] reads below. An empty result has two meanings,
    // no nodes or no common pattern, so the caller has to test the list itself to tell them apart.
    if (nodes.empty()) return {};
    const std::string first = nodes[0].second;
    // Searching from the right takes the last place the number stands, so a digit earlier in the
    // path stays literal: "../bbs1/node1/" with number "1" splits into "../bbs1/node" and "/".
    const size_t at = first.rfind(nodes[0].first);
    if (at == std::string::npos) return {};
    const std::string before = first.substr(0, at);
    const std::string after = first.substr(at + nodes[0].first.size());
    // Each directory has to equal the first one's text with its own number put in; a single stray
    // one gives up the whole pattern.
    for (const auto& [number, dir] : nodes)
        if (dir != before + number + after) return {};
    return before + "%PCBNODE%" + after;
}

// Takes the code after "sec:" from the first such section, so [sec:GAMES] gives "GAMES". A bare
// "sec:" is passed over by the length test, and "MAIN" stands in when no section qualifies.
std::string FirstProgramSection(const std::string& ctrl) {
    const FileText xtrn = ReadBoardFile(ctrl + "/xtrn.ini");
    for (const std::string& s : IniSections(xtrn.text))
        if (s.rfind("sec:", 0) == 0 && s.size() > 4) return s.substr(4);
    return "MAIN";
}

}  // namespace

// Returns an empty string on success, otherwise the sentence that tells the sysop why the board
// cannot be set up. Nothing is written into f until the last refusal is behind.
std::string ReadSynchronet(const std::string& root, BoardFacts& f) {
    const std::string ctrl = root + "/ctrl";
    const std::string mainIni = ctrl + "/main.ini";
    const FileText main = ReadBoardFile(mainIni);
    if (!main.problem.empty()) {
        // The older file is looked for only when main.ini is missing; a main.ini that exists but
        // cannot be read gets the ordinary message.
        if (main.missing && !ReadBoardFile(ctrl + "/main.cnf", 16).missing)
            return "this Synchronet keeps its configuration in ctrl/main.cnf, the form before 3.20, which --setup does "
                   "not read: set the door up by hand (the sysop guide's recipe)";
        return CannotRead("Synchronet", mainIni, main.problem, main.missing);
    }
    const std::string dataDir = Under(ctrl, IniValue(main.text, "dir", "data").value_or("../data/"));
    const std::string userTab = dataDir + "/user/user.tab";
    // The content is not used: this only proves that the user file is there and readable before
    // any facts are filled in.
    const FileText users = ReadBoardFile(userTab, 1);
    if (!users.problem.empty()) return CannotRead("Synchronet 3.20", userTab, users.problem, users.missing);

    const auto nodes = IniSection(main.text, "node_dir");
    const std::string pattern = NodePattern(nodes);
    // From here on nodes[0] exists, and an empty pattern can only mean that the directories differ
    // in form.
    if (nodes.empty()) return "ctrl/main.ini lists no node directories ([node_dir]): run scfg once";
    f.ownerFile = mainIni;
    f.bbsName = LineText(IniValue(main.text, "", "name").value_or(""));
    f.sysopName = LineText(IniValue(main.text, "", "operator").value_or(""));
    // Without a pattern the path is fixed to the first listed node, and the note tells the sysop
    // so.
    if (pattern.empty()) {
        f.dropPattern = Under(ctrl, nodes[0].second) + "/DOOR.SYS";
        f.notes.push_back("the node directories follow no one pattern: line 1 of postrix.cfg names node " +
                          Shown(nodes[0].first) + "'s DOOR.SYS; give each node a configuration of its own");
    } else {
        f.dropPattern = Under(ctrl, pattern) + "/DOOR.SYS";
    }
    f.titleDir = dataDir;
    f.titleWhy = "DOOR.SYS line 34 is Synchronet's data directory";
    f.dropWhen = "Synchronet writes DOOR.SYS into the node directory each time it runs the door";
    // Held to 64 while still a size_t, then narrowed: 100 listed nodes give 64.
    f.nodes = static_cast<int>(std::min<size_t>(nodes.size(), 64));
    f.found = {"configuration: " + mainIni, "data directory: " + dataDir,
               "node directories: " + std::to_string(nodes.size()) + ", node 1 in " + Under(ctrl, nodes[0].second)};

    // When main.ini gives no whole number here, 50 becomes the normal level.
    const auto newLevel = WholeNumber(IniValue(main.text, "newuser", "level").value_or(""));
    f.normal = newLevel ? Level{*newLevel, "main.ini [newuser] level, the level a new user gets"}
                        : Level{50, "Synchronet's default new-user level"};
    // The lowest quick-validation level below the new user's is the board's own "restricted".
    f.reduced = {10, "not kept by Synchronet: the example's"};
    for (const std::string& s : IniSections(main.text)) {
        if (s.rfind("valset:", 0) != 0) continue;
        const auto v = WholeNumber(IniValue(main.text, s, "level").value_or(""));
        if (v && *v > 0 && *v < f.normal.value && (f.reduced.from.rfind("not kept", 0) == 0 || *v < f.reduced.value))
            f.reduced = {*v, "main.ini [" + s + "] level, the lowest validation level"};
    }
    // A normal level of 50 gives 60; one of 85 gives 89, because 95 would not be taken back from
    // DOOR.SYS.
    f.excellent = {std::min<int64_t>(f.normal.value + 10, kSysopLevel - 1),
                   "not kept by Synchronet: ten above the normal level, below 90"};
    f.exempt = {kSysopLevel, "Synchronet's sysop level; it takes no level of 90 or more back from DOOR.SYS"};
    SettleLevels(f);
    return {};
}

// Needs f.root filled in beforehand, as ReadSynchronet does not set it. The settings number and
// the options spelled out below it belong together: 0x402D is 0x400D with 0x20 added for "Event
// Only".
std::vector<std::string> SynchronetSteps(const BoardFacts& f, const DoorPlace& place) {
    const std::string section = FirstProgramSection(f.root + "/ctrl");
    return {
        "At every logon: in " + f.root + "/ctrl/xtrn.ini add this section (or in scfg: External Programs,",
        "Online Programs, " + section + ", add Postrix with these settings and \"Execute on Event: Logon\"):",
        "    [prog:" + section + ":POSTRIX]",
        "    \tname=Postrix",
        "    \tars=",
        "    \texecution_ars=",
        "    \ttype=3",
        "    \tsettings=0x400D",
        "    \tevent=1",
        "    \tcmd=" + place.wrapper + " %#",
        "    \tstartup_dir=" + place.dir + "/",
        "  type=3 is DOOR.SYS (52 lines); settings=0x400D is Multiple Concurrent Users, Standard I/O,",
        "  Modify User Data (the board takes the level back from line 15) and Native Executable; event=1",
        "  runs it on the logon event. The same program is also on the " + section + " menu; to keep it off the",
        "  menu, set \"Event Only\" too (settings=0x402D).",
    };
}

}  // namespace setup
