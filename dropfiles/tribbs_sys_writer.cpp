/*
 * Rebuilds the 18 lines from the door context and the two texts kept in the drop image, then
 * writes them with one WriteLineFile call. Faults go to PutSysErrorHandler.
 */
#include "dropfiles/tribbs_sys_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/write_rules.h"

using dropfile::DropItem;

void WriteTriBbsSys() {
    int16_t location = 9950;
    try {
        const dropfile::TriBbsImage& own = dropfile::TheDropImage().triBbs;
        std::vector<std::string> lines = {
            FieldNumberText(DropItem::kUserRecord, door.userRecord),
            door.fullName,
            door.password,
            FieldNumberText(DropItem::kSecurityLevel, door.securityLevel),
            door.expertMode,
            YesNo(door.ansiDetected == -1),
            NumberText(door.minutesLeft),
            door.homePhone,
            door.city,
            door.birthDate,
            FieldNumberText(DropItem::kNodeNumber, door.nodeNumber),
            FieldNumberText(DropItem::kComPort, door.comPort),
            LocalAsZero(door.connectSpeed),
            LocalAsZero(door.portSpeed),
            own.rtsCtsText,
            YesNo(door.errorCorrected == -1),
            dropfile::TheDropImage().bbsName,
            door.sysopName,
        };
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
