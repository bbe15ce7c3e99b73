// Mystic (the 1.10 record layout): mystic.dat in the BBS directory holds the
// paths, names, the new user's level and the sysop's access string as
// Pascal strings at fixed places; DOOR.SYS goes into temp<N> under the
// system path, and its line 34 is the message path. Mystic has no logon
// hook of its own: a menu's FIRSTCMD commands run when it is loaded, so a
// start menu that runs the door and goes on to the usual one does it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/board_setup_kinds.h"
#include "app/setup_text_formats.h"
#include "core/text_rules.h"

namespace setup {

namespace {

// Offsets in RecConfig ({$PACKRECORDS 1}; a String[n] is a length byte and n bytes).
constexpr size_t kSystemPath = 17, kDataPath = 98, kMsgsPath = 260;
constexpr size_t kPathSize = 81;
constexpr size_t kBbsName = 989, kSysopName = 1020, kNameSize = 31;
constexpr size_t kDefStartMenu = 1116, kMenuSize = 21;
constexpr size_t kAcsSysop = 1186, kAcsSize = 31;
constexpr size_t kNewUserSec = 1878;
constexpr size_t kNeeded = kNewUserSec + 2;

std::string PascalString(const std::string& bytes, size_t at, size_t size) {
    const size_t length = std::min<size_t>(static_cast<unsigned char>(bytes[at]), size - 1);
    return bytes.substr(at + 1, length);
}

// "s255" (or "S99 and flags") gives the sysop's security level.
std::optional<int64_t> SecurityInAcs(const std::string& acs) {
    const std::string a = text::Upper(acs);
    const size_t s = a.find('S');
    if (s == std::string::npos) return std::nullopt;
    size_t end = s + 1;
    while (end < a.size() && a[end] >= '0' && a[end] <= '9') ++end;
    return WholeNumber(a.substr(s + 1, end - s - 1));
}

}  // namespace

std::string ReadMystic(const std::string& root, BoardFacts& f) {
    const std::string configPath = root + "/mystic.dat";
    const FileText config = ReadBoardFile(configPath, 8192);
    if (!config.problem.empty()) return CannotRead("Mystic", configPath, config.problem, config.missing);
    if (config.text.size() < kNeeded)
        return "this is not a Mystic 1.10 board: " + configPath + " is " + std::to_string(config.text.size()) +
               " bytes, shorter than its record";
    const std::string& b = config.text;
    const std::string systemPath = Under(root, PascalString(b, kSystemPath, kPathSize));
    const std::string dataPath = Under(systemPath, PascalString(b, kDataPath, kPathSize));
    const std::string msgsPath = Under(systemPath, PascalString(b, kMsgsPath, kPathSize));
    const std::string usersDat = dataPath + "/users.dat";
    const FileText users = ReadBoardFile(usersDat, 1);
    if (!users.problem.empty()) return CannotRead("Mystic", usersDat, users.problem, users.missing);

    f.ownerFile = configPath;
    f.bbsName = LineText(PascalString(b, kBbsName, kNameSize));
    f.sysopName = LineText(PascalString(b, kSysopName, kNameSize));
    f.dropPattern = systemPath + "/temp%PCBNODE%/DOOR.SYS";
    f.userBase = "mystic:" + dataPath;
    f.titleDir = msgsPath;
    f.titleWhy = "DOOR.SYS line 34 is Mystic's message path";
    f.dropWhen = "Mystic writes DOOR.SYS into temp<N> under its system path when it runs the door";
    f.found = {"configuration: " + configPath, "system path: " + systemPath, "data path: " + dataPath,
               "message path: " + msgsPath,
               "start menu: " + LineText(PascalString(b, kDefStartMenu, kMenuSize))};
    f.notes.push_back("the record layout read is Mystic 1.10's; that 1.12 keeps it is unconfirmed: see that "
                      "postrix --check names your own handle on a call of yours");

    const int16_t newUser = static_cast<int16_t>(static_cast<unsigned char>(b[kNewUserSec]) |
                                                 static_cast<unsigned char>(b[kNewUserSec + 1]) << 8);
    f.reduced = {newUser, "mystic.dat NewUserSec, the level a new user gets"};
    f.normal = {20, "not kept by Mystic: the example's"};
    f.excellent = {30, "not kept by Mystic: the example's"};
    const std::string acs = PascalString(b, kAcsSysop, kAcsSize);
    if (const auto sysop = SecurityInAcs(acs))
        f.exempt = {*sysop, "mystic.dat sysop access \"" + LineText(acs) + "\""};
    else
        f.exempt = {255, "Mystic's top level (the sysop access \"" + LineText(acs) + "\" names none)"};
    SettleLevels(f);
    return {};
}

std::vector<std::string> MysticSteps(const BoardFacts& f, const DoorPlace& place) {
    const FileText config = ReadBoardFile(f.root + "/mystic.dat", 8192);
    std::string start = config.text.size() >= kNeeded ? LineText(PascalString(config.text, kDefStartMenu, kMenuSize)) : "";
    if (start.empty()) start = "main";
    return {
        "At every logon (Mystic has no logon command; a start menu does it): in Mystic's menu editor add",
        "a menu named postrix with two commands, both with the hot key FIRSTCMD, which Mystic runs as the",
        "menu loads:",
        "    1. Command DG (Exec door, DOOR.SYS), Data: " + place.wrapper + " %3",
        "    2. Command GO (Go to new menu), Data: " + start,
        "  then in the System Configuration's General Settings set Start Menu to postrix (it is " + start + " now).",
        "  A user whose record names a start menu of its own (a security level's Start Menu puts one",
        "  there) goes to that menu instead: set those to postrix too.",
        "  In Mystic 1.10 DG is the door command that writes DOOR.SYS (DD writes DORINFO1.DEF only) and %3 is",
        "  the node; a newer Mystic's DD (Exec external program) writing every drop file is unconfirmed.",
        "As a menu entry too (optional): command DG with the same Data on any menu.",
    };
}

}  // namespace setup
