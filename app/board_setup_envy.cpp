// Envy: envy.ini in the board's working directory names the data, message,
// temp and script paths (relative to it), the new user's level and the
// command script that every logon runs; data/seclevels.toml lists the
// levels. Line 52 is 0, so the posts come from the JAM bases.
#include <algorithm>
#include <string>
#include <vector>

#include "app/board_setup_kinds.h"
#include "app/setup_text_formats.h"

namespace setup {

// Nothing goes into f until both envy.ini and the user database have been read, so a refusal
// leaves the facts as the caller passed them.
std::string ReadEnvy(const std::string& root, BoardFacts& f) {
    const std::string iniPath = root + "/envy.ini";
    const FileText ini = ReadBoardFile(iniPath);
    if (!ini.problem.empty()) return CannotRead("Envy", iniPath, ini.problem, ini.missing);
    const std::string dataDir = Under(root, IniValueOr(ini.text, "paths", "data path", "data"));
    const std::string msgDir = Under(root, IniValueOr(ini.text, "paths", "message path", "msgs"));
    const std::string tempDir = Under(root, IniValueOr(ini.text, "paths", "temp path", "tmp"));
    const std::string usersDb = dataDir + "/users.sqlite3";
    // Only the problem is used here; the contents are not looked at.
    const FileText users = ReadBoardFile(usersDb, 16);
    if (!users.problem.empty()) return CannotRead("Envy", usersDb, users.problem, users.missing);

    f.ownerFile = iniPath;
    f.bbsName = LineText(IniValueOr(ini.text, "main", "bbs name", ""));
    f.sysopName = LineText(IniValueOr(ini.text, "main", "sysop name", ""));
    f.dropPattern = tempDir + "/%PCBNODE%/DOOR.SYS";
    f.userBase = "envy:" + dataDir + ":" + msgDir;
    // titleDir stays unset while titleWhy is filled: for that pair PlanDoorFiles puts the title
    // files in each node directory and in the door directory.
    f.titleWhy = "door.sys lines 33 and 34 are empty, so the door looks in its node directory";
    f.dropWhen = "Envy writes door.sys into <temp path>/<node>/ when it runs the door";
    // Zero, a negative number or text that is no number leaves f.nodes as it was, 4 by default;
    // 200 becomes 64. The clamp comes before the cast, so a huge value cannot overflow the int.
    if (const auto n = WholeNumber(IniValueOr(ini.text, "main", "max nodes", "4")); n && *n > 0)
        f.nodes = static_cast<int>(std::min<long long>(*n, 64));
    f.found = {"configuration: " + iniPath, "data path: " + dataDir, "message path: " + msgDir,
               "temp path: " + tempDir, "nodes: " + std::to_string(f.nodes)};

    const auto newUser = WholeNumber(IniValueOr(ini.text, "main", "new user seclevel", "10"));
    f.reduced = {newUser.value_or(10), "envy.ini new user seclevel, the level a new user gets"};
    const std::string levelsPath = dataDir + "/seclevels.toml";
    const std::vector<int64_t> levels = TomlLevels(ReadBoardFile(levelsPath).text, "level");
    // TomlLevels returns its numbers sorted, so the last is the highest.
    f.exempt = levels.empty() ? Level{99, "Envy's sysop level (no seclevels.toml)"}
                              : Level{levels.back(), "the top level of seclevels.toml, the sysop's"};
    // LevelsBetween takes an empty from as unset and picks between reduced and exempt, so those
    // two must be set first. With a new user at 10 and levels 10, 20, 50 and 99 it gives normal 20
    // and excellent 50; with only 10 and 99 it sets neither, and the fallbacks below make both 20.
    f.normal = {0, ""};
    LevelsBetween(f, levels);
    if (f.normal.from.empty()) f.normal = {f.reduced.value + 10, "not kept by Envy: ten above the new user's"};
    if (f.excellent.from.empty()) f.excellent = {f.normal.value, "seclevels.toml has no level between it and the sysop's"};
    SettleLevels(f);
    return {};
}

std::vector<std::string> EnvySteps(const BoardFacts& f, const DoorPlace& place) {
    // The ini is read again because BoardFacts carries neither the scripts path nor the command
    // script. With the defaults and a root of /envy, the script named is /envy/scripts/menu.js.
    const FileText ini = ReadBoardFile(f.root + "/envy.ini");
    const std::string dataDir = Under(f.root, IniValueOr(ini.text, "paths", "data path", "data"));
    const std::string scripts = Under(f.root, IniValueOr(ini.text, "paths", "scripts path", "scripts"));
    const std::string command = IniValueOr(ini.text, "main", "command script", "menu");
    return {
        "Register the door: in " + dataDir + "/doors.toml add",
        "    [[door]]",
        "    key = \"postrix\"",
        "    name = \"Postrix\"",
        "    category = \"Utilities\"",
        "    script = \"" + place.wrapper + "\"",
        "At every logon: Envy runs " + scripts + "/" + command + ".js (envy.ini's command script) after each",
        "logon; add this line among its logon steps at the top, before its menu loop (while (true)):",
        "    rundoor(\"postrix\")",
        "  The [[door]] entry also lists the door on the stock door games menu, in its category.",
    };
}

}  // namespace setup
