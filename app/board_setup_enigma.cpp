// ENiGMA½: config/config.hjson in the install directory may move the
// database and drop-file directories (paths.db, paths.dropFiles); the
// levels are the board's own fixed legacy ones (100 sysops, 30 users, 10
// others). Every logon walks the login menu file's fullLoginSequence
// entries, each naming the next: the door goes in that chain.
#include <dirent.h>

#include <string>
#include <vector>

#include "app/board_setup_kinds.h"
#include "app/setup_text_formats.h"
#include "os/fd.h"

namespace setup {

namespace {

constexpr const char* kFirstStep = "fullLoginSequenceLoginArt";

std::string PathSetting(const std::string& config, const std::string& root, const char* key, const char* fallback) {
    const auto v = TreeValue(config, std::string("paths.") + key);
    return Under(root, v && !v->empty() ? *v : fallback);
}

// The menu file holding the login sequence, or "".
std::string LoginMenuFile(const std::string& root) {
    const std::string dir = root + "/config/menus";
    const pc::Dir d(::opendir(dir.c_str()));
    if (!d) return {};
    std::string found;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        if (name.size() < 6 || name.substr(name.size() - 6) != ".hjson") continue;
        if (ReadBoardFile(dir + "/" + name).text.find(kFirstStep) != std::string::npos &&
            (found.empty() || name.find("login") != std::string::npos))
            found = dir + "/" + name;
    }
    return found;
}

}  // namespace

std::string ReadEnigma(const std::string& root, BoardFacts& f) {
    const std::string configPath = root + "/config/config.hjson";
    const FileText config = ReadBoardFile(configPath);
    if (!config.problem.empty()) return CannotRead("ENiGMA½", configPath, config.problem, config.missing);
    const std::string dbDir = PathSetting(config.text, root, "db", "db");
    const std::string dropDir = PathSetting(config.text, root, "dropFiles", "drop");
    const std::string usersDb = dbDir + "/user.sqlite3";
    const FileText users = ReadBoardFile(usersDb, 16);
    if (!users.problem.empty()) return CannotRead("ENiGMA½", usersDb, users.problem, users.missing);

    f.ownerFile = configPath;
    f.bbsName = LineText(TreeValue(config.text, "general.boardName").value_or(""));
    f.sysopName = LineText(TreeValue(config.text, "general.sysOp").value_or(""));
    f.dropPattern = dropDir + "/node%PCBNODE%/DOOR.SYS";
    f.userBase = "enigma:" + dbDir;
    f.activityLog = false;  // lines 33 and 34 are DOS paths: a log named after one helps nobody
    f.dropOnlyDuringCall = true;
    f.dropWhen = "ENiGMA½ writes DOOR.SYS into <drop files>/node<N>/ when it runs the door and deletes it when "
                 "the door ends";
    f.found = {"configuration: " + configPath, "database directory: " + dbDir, "drop files: " + dropDir};
    f.notes.push_back("ENiGMA½ writes DOS paths on DOOR.SYS lines 33 and 34 (X:\\GEN\\): left so, the door finds no "
                      "title file there (\"File Not Found!\" for 2 seconds for a caller below the ratio) until the "
                      "command the entry runs first (preCmd, below) puts the node's directory on line 34; the "
                      "activity log is off");

    f.reduced = {10, "ENiGMA½'s legacy level for a caller in neither users nor sysops"};
    f.normal = {30, "ENiGMA½'s legacy level for the users group"};
    f.excellent = {30, "ENiGMA½ has no legacy level between users and sysops"};
    f.exempt = {100, "ENiGMA½'s legacy level for root and the sysops group"};
    SettleLevels(f);
    return {};
}

std::vector<std::string> EnigmaSteps(const BoardFacts& f, const DoorPlace& place) {
    const std::string menu = LoginMenuFile(f.root);
    std::string next = "fullLoginSequenceLastCallers";
    if (!menu.empty())
        if (const auto v = TreeValue(ReadBoardFile(menu).text, std::string("menus.") + kFirstStep + ".next"); v && !v->empty())
            next = *v;
    const std::string file = menu.empty() ? f.root + "/config/menus/<board>-login.hjson" : menu;
    // The board writes a DOS path on line 34, where the door looks for its
    // title files: a command run before the door puts there the node's
    // directory, which the wrapper fills with them. A path that sed's
    // expression or HJSON's quotes would read otherwise gets it in words.
    const std::string nodeDir = place.dir + "/node{node}/";
    const bool plain = nodeDir.find_first_of("\"\\|&") == std::string::npos;
    std::vector<std::string> steps = {
        "At every logon: in " + file + ", in menus, change the next: of " + kFirstStep,
        "from " + next + " to doorPostrixLogon, and add this entry beside it:",
        "    doorPostrixLogon: {",
        "        desc: Postrix",
        "        module: abracadabra",
        "        config: {",
        "            name: Postrix",
        "            dropFileType: DOOR",
        "            cmd: " + place.wrapper,
        "            args: [ \"{node}\" ]",
        "            io: stdio",
    };
    if (plain) {
        steps.push_back("            preCmd: /bin/sed");
        steps.push_back("            preCmdArgs: [ \"-i\", \"34s|.*|" + nodeDir + "|\", \"{dropFilePath}\" ]");
    }
    steps.insert(steps.end(), {
        "        }",
        "        next: " + next,
        "    }",
        "  Leave encoding at its default (cp437) and set no env (it would replace the whole environment).",
    });
    if (plain)
        steps.push_back("  preCmd puts the node's directory, where the title files are, on the drop file's line 34.");
    else
        steps.push_back("  Line 34 of the drop file must name " + nodeDir +
                        " (the title files are there); this path holds a character sed's expression cannot carry,"
                        " so add a command that writes it (preCmd) by hand.");
    steps.push_back("As a menu entry too (optional): the same entry without next:, reached with action: @menu:doorPostrixLogon.");
    return steps;
}

}  // namespace setup
