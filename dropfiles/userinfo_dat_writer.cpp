#include <string>
#include <vector>

#include "dropfiles/write_rules.h"
#include "dropfiles/writers.h"
#include "framework/door_context.h"
#include "framework/door_error.h"

namespace {

std::string TrimBlanks(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

}  // namespace

// Only USERINFO.DAT goes back; the DOOR.SYS read beside it stays as the BBS wrote it.
void WriteUserInfoDat() {
    int16_t location = 9923;
    try {
        std::vector<std::string> lines = {
            door.fullName,
            door.connectSpeed,
            door.callInfoLine27,
            door.ansiNgModeText,
            door.errorCorrected == 1 ? "Y" : "N",
            door.logonTimeLine,
            door.callInfoLine10,
            NumberText(door.minutesLeft),
            door.userInfoLine9,
            FieldNumberText("lastConference", door.lastConference),
            FieldNumberText("userInfoLine11", door.userInfoLine11),
            door.userInfoLine12,
            FieldNumberText("userInfoLine13", door.userInfoLine13),
            door.callInfoLine36,
            door.alias,
            door.userInfoLine16,
            FieldNumberText("userInfoLine17", door.userInfoLine17),
            FieldNumberText("userInfoLine18", door.userInfoLine18),
            TrimBlanks(door.lastScanDate),
        };
        WriteLineFile(door.dropFilePath, lines);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
