#include <string>
#include <vector>

#include "dropfiles/write_rules.h"
#include "dropfiles/writers.h"
#include "framework/door_context.h"
#include "framework/door_error.h"

namespace {

std::string YesNo(bool on) { return on ? "Y" : "N"; }

// A local call is "0" in this format's speed lines.
std::string SpeedText(const std::string& speed) { return speed == "LOCAL" ? "0" : speed; }

}  // namespace

void WriteTriBbsSys() {
    int16_t location = 9950;
    try {
        std::vector<std::string> lines = {
            FieldNumberText("userRecord", door.userRecord),
            door.fullName,
            door.password,
            FieldNumberText("securityLevel", door.securityLevel),
            door.expertMode,
            YesNo(door.ansiDetected == -1),
            NumberText(door.minutesLeft),
            door.homePhone,
            door.city,
            door.birthDate,
            FieldNumberText("nodeNumber", door.nodeNumber),
            FieldNumberText("comPort", door.comPort),
            SpeedText(door.connectSpeed),
            SpeedText(door.portSpeed),
            door.rtsCtsText,
            YesNo(door.errorCorrected == -1),
            door.dropBbsName,
            door.sysopName,
        };
        WriteLineFile(door.dropFilePath, lines);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
