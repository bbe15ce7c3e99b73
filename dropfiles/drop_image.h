// The drop image: what the drop-file floor keeps of the file it read for
// the write-back, beside the door context. The door context holds the
// caller, the board and the call as the floors above use them; the image
// holds each format's own items (the lines and record bytes no other
// format has and no floor above reads) and the texts of the numbers too
// large for their fields. Readers fill it, writers read it; nothing above
// dropfiles/ names it (scripts/check-floors.sh fails on that). Zero/empty
// at program start and after ResetDoorContext().
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace dropfile {

// The numeric items a reader fits to a field of its own (the door context's
// or the image's): one that does not fit keeps its text under this key, so
// the writer puts it back as read.
enum class DropItem : uint8_t {
    // Items several formats share (door context fields)
    kUserRecord,
    kNodeNumber,
    kComPort,
    kSecurityLevel,
    kTimesOn,
    kMinutesAtEntry,
    kMinutesUsed,
    kPageLength,
    kTotalUploads,
    kTotalDownloads,
    kDailyDownloadK,
    kDailyDownloadLimitK,
    kFilesDownloadedToday,
    kTotalUploadK,
    kTotalDownloadK,
    kMessagesLeft,
    kLastConference,
    kTimeLimit,
    kLogonSeconds,
    // DOOR.SYS's own
    kDoorSysDataBits,
    kDoorSysDefaultColor,
    kDoorSysTimeCredits,
    kDoorSysMaxDailyFiles,
    kDoorSysDoorsOpened,
    // CALLINFO.BBS's own
    kCallInfoLine16,
    // USERINFO.DAT's own
    kUserInfoLine11,
    kUserInfoLine13,
    kUserInfoLine17,
    kUserInfoLine18,
    // SFDOORS.DAT's own
    kSfDoorsLine8,
    kSfDoorsLine16,
    kSfDoorsLine25,
};

// DOOR.SYS: the items only it carries, by line.
struct DoorSysImage {
    int16_t lineCount = 0;  // lines the file held (at most 52): it goes back at least as long
    std::string baudText;         // 2, as written (the connect speed is read from it)
    int16_t dataBits = 0;         // 3
    std::string secondsLeftText;  // 18
    std::string sysopName;        // 35
    std::string eventTime;        // 37
    int16_t defaultColor = 0;     // 41
    int16_t timeCredits = 0;      // 42
    std::string lastCallTime;     // 45
    int16_t maxDailyFiles = 0;    // 46
    int16_t doorsOpened = 0;      // 51
};

// CALLINFO.BBS: the lines the door passes back unchanged.
struct CallInfoImage {
    std::string line10;
    int32_t line16 = 0;
    std::string line18;  // the last call's date and time (the date is read from it)
    std::string line24;
    std::string line27;
    std::string connectionType;  // 28 ("LOCAL" makes the call local)
    std::string line32;
    std::string mnpText;  // 33 ("MNP" in it: error-corrected)
    std::string line34;
    std::string line36;
};

// USERINFO.DAT: the lines the door passes back, and the level's name, which
// the ratio sets when the file is the door's own list.
struct UserInfoImage {
    std::string line3;
    std::string line7;
    std::string line9;
    int16_t line11 = 0;
    std::string levelName;  // 12
    int16_t line13 = 0;
    std::string line14;
    std::string line16;
    int32_t line17 = 0;
    int32_t line18 = 0;
};

// SFDOORS.DAT: the lines the door passes back unchanged.
struct SfDoorsImage {
    int32_t line8 = 0;
    std::string line9;
    std::string ansiText;  // 10, "TRUE" or "FALSE" as written
    int32_t line16 = 0;
    std::string line17;
    std::string line18;
    std::string line19;
    std::string line20;
    std::string line22;
    std::string line23;
    int32_t line25 = 0;
    std::string line33;  // the long form's last line, empty when the file has none
};

// DORINFOx.DEF: the sysop's name as the board wrote it, and line 13.
struct DorInfoImage {
    std::string sysopFirst;  // 2
    std::string sysopLast;   // 3
    std::string line13;      // empty when the file has none
};

// TRIBBS.SYS: line 15, the RTS/CTS switch.
struct TriBbsImage {
    std::string rtsCtsText;
};

// PCBOARD.SYS and USERS.SYS: the PCBOARD.SYS record (the one USERS.SYS
// comes with) and the caller's record in the board's user file, kept whole
// so the writers put back every byte they do not own, and the fields of
// those records no other format has.
struct PcbImage {
    std::array<uint8_t, 128> pcbSysRecord{};
    std::array<uint8_t, 400> userFileRecord{};
    std::string nodeChatStatus;
    std::string languageExtension;  // PCBOARD.SYS only
    int32_t downloadAllowanceBytes = 0;
    int16_t elapsedTimeOn = 0;
};

// USERS.SYS: its own record, kept whole, and the fields only it has.
struct UsersSysImage {
    std::array<uint8_t, 258> record{};
    int32_t dailyDownloadBytes = 0;
    int16_t deleteFlag = 0;
    int16_t messagesRead = 0;
    int32_t totalDownloadBytes = 0;
    int32_t totalUploadBytes = 0;
};

struct DropImage {
    // The board's name as the drop file gives it (DORINFOx.DEF, TRIBBS.SYS,
    // CHAIN.TXT, DOOR32.SYS); the door's own screens use the configuration's.
    std::string bbsName;
    DoorSysImage doorSys;
    CallInfoImage callInfo;
    UserInfoImage userInfo;
    SfDoorsImage sfDoors;
    DorInfoImage dorInfo;
    TriBbsImage triBbs;
    PcbImage pcb;
    UsersSysImage usersSys;
    // Numeric items that did not fit their field: the field holds the most
    // negative value, and the writers put back the text exactly as read.
    std::map<DropItem, std::string> unfitItems;
};

// The floor's one drop image; reset with the door context.
DropImage& TheDropImage();

}  // namespace dropfile
