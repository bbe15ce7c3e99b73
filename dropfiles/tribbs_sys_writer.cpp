/*
 * Rebuilds the 18 lines from the door context in the order ReadTriBbsSys takes them and passes
 * them to WriteLineFile, with a DoorFault going to PutSysErrorHandler.
 */
#include "dropfiles/tribbs_sys_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/write_rules.h"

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
            LocalAsZero(door.connectSpeed),
            LocalAsZero(door.portSpeed),
            door.rtsCtsText,
            YesNo(door.errorCorrected == -1),
            door.dropBbsName,
            door.sysopName,
        };
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
