/*
 * Builds the whole file again as a list of lines and hands it to WriteLineFile in one call. Values
 * the door may have changed come from the door context, and the rest from the sfDoors image that
 * ReadSfDoorsDat filled. A DoorFault is passed to PutSysErrorHandler with the location given to
 * the write.
 */
#include "dropfiles/sfdoors_dat_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/write_rules.h"

using dropfile::DropItem;

void WriteSfDoorsDat() {
    int16_t location = 9922;
    try {
        const dropfile::SfDoorsImage& own = dropfile::TheDropImage().sfDoors;
        std::vector<std::string> lines = {
            FieldNumberText(DropItem::kUserRecord, door.userRecord),
            door.fullName,
            door.password,
            door.firstName,
            LocalAsZero(door.connectSpeed),
            FieldNumberText(DropItem::kComPort, door.comPort),
            NumberText(door.minutesLeft),
            FieldNumberText(DropItem::kSfDoorsLine8, own.line8),
            own.line9,
            own.ansiText,
            FieldNumberText(DropItem::kSecurityLevel, door.securityLevel),
            FieldNumberText(DropItem::kTotalUploads, door.totalUploads),
            FieldNumberText(DropItem::kTotalDownloads, door.totalDownloads),
            FieldNumberText(DropItem::kTimeLimit, door.timeLimit),
            FieldNumberText(DropItem::kLogonSeconds, door.logonSeconds),
            FieldNumberText(DropItem::kSfDoorsLine16, own.line16),
            own.line17,
            own.line18,
            own.line19,
            own.line20,
            door.errorCorrected == 1 ? "TRUE" : "FALSE",
            own.line22,
            own.line23,
            FieldNumberText(DropItem::kNodeNumber, door.nodeNumber),
            FieldNumberText(DropItem::kSfDoorsLine25, own.line25),
            FieldNumberText(DropItem::kFilesDownloadedToday, door.filesDownloadedToday),
            FieldNumberText(DropItem::kDailyDownloadLimitK, door.dailyDownloadLimitK),
            FieldNumberText(DropItem::kDailyDownloadK, door.dailyDownloadK),
            FieldNumberText(DropItem::kTotalUploadK, door.totalUploadK),
            FieldNumberText(DropItem::kTotalDownloadK, door.totalDownloadK),
            door.homePhone,
            door.city,
        };
        // Added only when there is text for it, so a file that came with 32 lines does not gain an
        // empty one.
        if (!own.line33.empty()) lines.push_back(own.line33);
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
