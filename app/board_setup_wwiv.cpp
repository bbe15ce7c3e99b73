// WWIV 5: config.json in the BBS directory names the data, gfiles and
// instance temp directories and the new user's SL; user.lst record 1 is the
// sysop's. The door runs at logon through wwiv.ini's LOGON_CMD.
#include <algorithm>
#include <string>
#include <vector>

#include "app/board_setup_kinds.h"
#include "app/setup_text_formats.h"

namespace setup {

namespace {

constexpr size_t kRecordSize = 1024;
constexpr size_t kSlOffset = 584;

// Gives an empty string for a key that is absent as well as for one that is empty, so callers test
// for empty and put their default in.
std::string ConfigValue(const std::string& json, const std::string& key) {
    // config.json holds its settings under "config"; older writers put them at the top.
    if (auto v = TreeValue(json, "config." + key)) return *v;
    if (auto v = TreeValue(json, key)) return *v;
    return {};
}

}  // namespace

// Success is an empty string; otherwise the text says what stopped the setup. The facts in f are
// first touched after the user list has been read.
std::string ReadWwiv(const std::string& root, BoardFacts& f) {
    const std::string configPath = root + "/config.json";
    const FileText config = ReadBoardFile(configPath);
    if (!config.problem.empty()) {
        // The 4.x file matters only when config.json is missing; a config.json that cannot be read
        // is reported as such.
        if (config.missing && !ReadBoardFile(root + "/config.dat", 16).missing)
            return "this WWIV keeps a 4.x config.dat and no config.json: run wwivconfig once, which converts it";
        return CannotRead("WWIV", configPath, config.problem, config.missing);
    }
    const std::string dataDir = Under(root, ConfigValue(config.text, "datadir").empty() ? "data" : ConfigValue(config.text, "datadir"));
    const std::string gfilesDir = Under(root, ConfigValue(config.text, "gfilesdir").empty() ? "gfiles" : ConfigValue(config.text, "gfilesdir"));
    std::string tempFormat = ConfigValue(config.text, "tempdir_format");
    if (tempFormat.empty()) tempFormat = "e/%n/temp";
    const std::string userList = dataDir + "/user.lst";
    // Two records are asked for because the sysop's is the second one, after record 0: 2 * 1024 =
    // 2048 bytes.
    const FileText users = ReadBoardFile(userList, 2 * kRecordSize);
    if (!users.problem.empty()) return CannotRead("WWIV", userList, users.problem, users.missing);

    f.ownerFile = configPath;
    f.bbsName = LineText(ConfigValue(config.text, "systemname"));
    f.sysopName = LineText(ConfigValue(config.text, "sysopname"));
    const size_t n = tempFormat.find("%n");
    // Only the first %n is replaced, with n + 2 stepping over its two characters: "e/%n/temp"
    // becomes "e/%PCBNODE%/temp". A format without %n is kept whole, which gives every instance
    // the same directory.
    const std::string pattern = n == std::string::npos ? tempFormat : tempFormat.substr(0, n) + "%PCBNODE%" + tempFormat.substr(n + 2);
    f.dropPattern = Under(root, pattern) + "/DOOR.SYS";
    f.userBase = "wwiv:" + dataDir;
    f.titleDir = gfilesDir;
    f.titleWhy = "door.sys line 34 is WWIV's gfiles directory";
    // The drop file is gone after logoff, so finding none between calls does not show that the
    // path is wrong.
    f.dropOnlyDuringCall = true;
    f.dropWhen = "WWIV writes door.sys into the instance's temp directory when it runs the door and empties that "
                 "directory at logoff";
    // A missing, zero or negative count leaves f.nodes as it was; more than 64 is held to 64.
    if (const auto instances = WholeNumber(ConfigValue(config.text, "num_instances")); instances && *instances > 0)
        f.nodes = static_cast<int>(std::min<long long>(*instances, 64));
    f.found = {"configuration: " + configPath, "data directory: " + dataDir, "gfiles directory: " + gfilesDir,
               "instance temp directories: " + Under(root, tempFormat) + " (%n the instance)",
               "instances: " + std::to_string(f.nodes)};

    const auto newUserSl = WholeNumber(ConfigValue(config.text, "newusersl"));
    // A level of 0 in config.json is a real value and is kept; only the lack of a whole number
    // leads to 10.
    f.reduced = newUserSl ? Level{*newUserSl, "config.json newusersl, the SL a new user gets"}
                          : Level{10, "WWIV's default new-user SL (config.json has no newusersl)"};
    f.normal = {30, "not kept by WWIV: the example's"};
    f.excellent = {50, "not kept by WWIV: the example's"};
    // The size test has to cover the byte read next, at 1024 + 584 = 1608. The cast to unsigned
    // char matters where char is signed: an SL of 255 would otherwise arrive as -1.
    if (users.text.size() >= 2 * kRecordSize) {
        f.exempt = {static_cast<unsigned char>(users.text[kRecordSize + kSlOffset]),
                    "the SL of user 1, the sysop, in user.lst"};
    } else {
        f.exempt = {255, "the sysop's SL, the top of WWIV's 0 to 255 (user.lst holds no user 1)"};
    }
    // Comes last because it needs all four levels. The fixed 30 and 50 take no account of what the
    // board gave: a newusersl of 40, for one, already lies above the normal level.
    SettleLevels(f);
    return {};
}

// Builds the text in order: the logon lines, then one remark on the present wwiv.ini if there is
// cause, then the optional menu entry. The remark refers to the lines above it, so it has to be
// added before the menu part.
std::vector<std::string> WwivSteps(const BoardFacts& f, const DoorPlace& place) {
    std::vector<std::string> steps = {
        "At every logon: in " + f.root + "/wwiv.ini, section [WWIV], set these two lines (uncomment the",
        "LOGON_CMD line that is there, or replace it):",
        "    LOGON_CMD = " + place.wrapper + " %N",
        "    SPAWNOPT[LOGON] = STDIO",
        "  WWIV reads wwiv.ini when an instance starts: restart wwivd. It runs the logon command after the",
        "  logon screens, on every call; the door then runs before the main menu.",
    };
    const FileText ini = ReadBoardFile(f.root + "/wwiv.ini");
    // The file is read only to word the remark; if that fails, the reason is shown and the steps
    // are still given.
    if (ini.problem.empty()) {
        // A LOGON_CMD that is present but empty runs nothing and so brings no remark.
        if (const auto current = IniValue(ini.text, "WWIV", "LOGON_CMD"); current && !current->empty())
            steps.push_back("  wwiv.ini already runs \"" + LineText(*current) +
                            "\" at logon: WWIV runs one logon command, so run both from one script.");
    } else {
        steps.push_back("  (" + f.root + "/wwiv.ini could not be read: " + ini.problem + ")");
    }
    steps.insert(steps.end(), {
        "As a menu entry too (optional): //CE at a menu (the system password is asked), add a chain:",
        "    Description: Postrix   Filename: " + place.wrapper + " %N",
        "    Exec Mode: STDIO   Multi user: Yes",
    });
    return steps;
}

}  // namespace setup
