/*
 * Lists the door context's values in the order ReadUserInfoDat takes them and passes the 19
 * entries to WriteLineFile, with a DoorFault going to PutSysErrorHandler.
 */
#include "dropfiles/userinfo_dat_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

// Only USERINFO.DAT goes back; the DOOR.SYS read beside it stays as the BBS wrote it.
void WriteUserInfoDat() {
    int16_t location = 9923;
    try {
        std::vector<std::string> lines = {
            door.fullName,
            door.connectSpeed,
            door.callInfoLine27,
            door.ansiNgModeText,
            YesNo(door.errorCorrected == 1),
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
            text::Trim(door.lastScanDate),
        };
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
