// Talisman: talisman.ini in the BBS directory names the data, temp and menu
// paths, the new user's level and the root menu; data/seclevels.toml lists
// the levels, data/loginitems.toml what every logon runs, in order.
#include <algorithm>
#include <string>
#include <vector>

#include "app/board_setup_kinds.h"
#include "app/setup_text_formats.h"

namespace setup {

// An empty return means success; any other text is the reason for the sysop. All refusals come
// before the first write to f.
std::string ReadTalisman(const std::string& root, BoardFacts& f) {
    const std::string iniPath = root + "/talisman.ini";
    const FileText ini = ReadBoardFile(iniPath);
    if (!ini.problem.empty()) return CannotRead("Talisman", iniPath, ini.problem, ini.missing);
    // Paths are resolved against the BBS directory, and a missing key falls back to "data" or
    // "temp" there. TalismanSteps repeats the data path default, so the two must change together.
    const std::string dataDir = Under(root, IniValueOr(ini.text, "paths", "data path", "data"));
    const std::string tempDir = Under(root, IniValueOr(ini.text, "paths", "temp path", "temp"));
    // Both databases have to be readable or the setup stops; what they hold is not looked at here.
    for (const char* file : {"users.sqlite3", "call_log.sqlite3"}) {
        const std::string path = dataDir + "/" + file;
        const FileText db = ReadBoardFile(path, 16);
        if (!db.problem.empty()) return CannotRead("Talisman", path, db.problem, db.missing);
    }

    f.ownerFile = iniPath;
    f.bbsName = LineText(IniValueOr(ini.text, "main", "system name", ""));
    f.sysopName = LineText(IniValueOr(ini.text, "main", "sysop name", ""));
    f.dropPattern = tempDir + "/%PCBNODE%/DOOR.SYS";
    // The kind of user base stands before the colon and its directory after it, as in
    // "talisman:/bbs/data".
    f.userBase = "talisman:" + dataDir;
    f.titleWhy = "door.sys lines 33 and 34 are empty, so the door looks in its node directory";
    f.dropWhen = "Talisman writes door.sys into <temp path>/<node>/ when it runs the door";
    // A missing key counts as 4 nodes. A value that is no number, or is zero or less, leaves
    // f.nodes as it came in; 200 is held to 64.
    if (const auto n = WholeNumber(IniValueOr(ini.text, "main", "max nodes", "4")); n && *n > 0)
        f.nodes = static_cast<int>(std::min<long long>(*n, 64));
    f.found = {"configuration: " + iniPath, "data path: " + dataDir, "temp path: " + tempDir,
               "nodes: " + std::to_string(f.nodes)};

    // Two fallbacks lead to the same 10: the text "10" when the key is missing, and value_or when
    // the key holds something that is not a number.
    const auto newUser = WholeNumber(IniValueOr(ini.text, "main", "new user sec level", "10"));
    f.reduced = {newUser.value_or(10), "talisman.ini new user sec level, the level a new user gets"};
    const std::string levelsText = ReadBoardFile(dataDir + "/seclevels.toml").text;
    std::vector<int64_t> levels = TomlLevels(levelsText, "sec_level");
    // The second key name is tried only when the first finds nothing, so the two are never mixed.
    if (levels.empty()) levels = TomlLevels(levelsText, "level");
    f.exempt = {99, "not kept by Talisman: the example's (its sysop level is unconfirmed)"};
    // The last entry is taken as the highest, so this relies on TomlLevels giving the levels in
    // rising order. It must also leave room for a level in between: with a new user at 10, a top
    // of 11 keeps the 99 and a top of 12 is used.
    if (!levels.empty() && levels.back() > f.reduced.value + 1)
        f.exempt = {levels.back(), "the top level of seclevels.toml, taken for the sysop's"};
    // Called once the reduced and exempt levels are known. An empty "from" afterwards shows which
    // of the other two still lacks a value.
    LevelsBetween(f, levels);
    // Normal has to be settled first, since excellent builds on it: a new user level of 10 gives
    // 20 and then 30.
    if (f.normal.from.empty()) f.normal = {f.reduced.value + 10, "not kept by Talisman: ten above the new user's"};
    if (f.excellent.from.empty()) f.excellent = {f.normal.value + 10, "not kept by Talisman: ten above the normal level"};
    SettleLevels(f);
    return {};
}

std::vector<std::string> TalismanSteps(const BoardFacts& f, const DoorPlace& place) {
    // Read again because the menu path and root menu are not kept in BoardFacts.
    const FileText ini = ReadBoardFile(f.root + "/talisman.ini");
    const std::string dataDir = Under(f.root, IniValueOr(ini.text, "paths", "data path", "data"));
    const std::string menus = Under(f.root, IniValueOr(ini.text, "paths", "menu path", "menus"));
    const std::string rootMenu = IniValueOr(ini.text, "main", "root menu", "main");
    std::vector<std::string> steps = {
        "At every logon: in " + dataDir + "/loginitems.toml add, where in the logon it should run",
        "(Talisman runs the items in file order after each logon):",
        "    [[loginitem]]",
        "    clear_screen = true",
        "    pause_after = false",
        "    command = \"RUNDOOR\"",
        "    data = \"" + place.wrapper + "\"",
    };
    // Added before the menu lines because its text points to the entry "below". Only a missing
    // file counts, not one that cannot be read.
    if (ReadBoardFile(dataDir + "/loginitems.toml").missing)
        steps.push_back("  There is no loginitems.toml: an older Talisman runs no logon items; the menu entry below is then the only way.");
    steps.insert(steps.end(), {
        "As a menu entry too (optional): in " + menus + "/" + rootMenu + ".toml add",
        "    [[menuitem]]",
        "    command = \"RUNDOOR\"",
        "    hotkey = \"P\"",
        "    data = \"" + place.wrapper + "\"",
    });
    return steps;
}

}  // namespace setup
