/*
 * Puts the 19 lines together again from the door context and the userInfo image, in the order
 * ReadUserInfoDat numbers them, and writes them with one WriteLineFile call. Faults go to
 * PutSysErrorHandler.
 */
#include "dropfiles/userinfo_dat_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

using dropfile::DropItem;

// Only USERINFO.DAT goes back; the DOOR.SYS read beside it stays as the BBS wrote it.
void WriteUserInfoDat() {
    int16_t location = 9923;
    try {
        const dropfile::UserInfoImage& own = dropfile::TheDropImage().userInfo;
        std::vector<std::string> lines = {
            door.fullName,
            door.connectSpeed,
            own.line3,
            door.ansiNgModeText,
            YesNo(door.errorCorrected == 1),
            door.logonTimeLine,
            own.line7,
            NumberText(door.minutesLeft),
            own.line9,
            FieldNumberText(DropItem::kLastConference, door.lastConference),
            FieldNumberText(DropItem::kUserInfoLine11, own.line11),
            own.levelName,
            FieldNumberText(DropItem::kUserInfoLine13, own.line13),
            own.line14,
            door.alias,
            own.line16,
            FieldNumberText(DropItem::kUserInfoLine17, own.line17),
            FieldNumberText(DropItem::kUserInfoLine18, own.line18),
            text::Trim(door.lastScanDate),
        };
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
