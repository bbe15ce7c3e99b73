/*
 * Rebuilds DOOR.SYS from the door context and the items ReadDoorSys kept in the shared drop image.
 * It first makes the longest form in memory, then cuts the list to the length that suits the
 * board, and only then hands it to WriteLineFile. The length depends on the two directories and on
 * the line count stored by the reader, so the reader must have run first. A DoorFault goes to
 * PutSysErrorHandler with the location.
 */
#include "dropfiles/door_sys_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

using dropfile::DropItem;

void WriteDoorSys() {
    int16_t location = 9919;
    try {
        const dropfile::DoorSysImage& own = dropfile::TheDropImage().doorSys;
        std::vector<std::string> lines = {
            door.comPortText,
            own.baudText,
            FieldNumberText(DropItem::kDoorSysDataBits, own.dataBits),
            FieldNumberText(DropItem::kNodeNumber, door.nodeNumber),
            door.portSpeed,
            YesNo(door.localDisplay == -1),
            YesNo(door.printerOn == -1),
            YesNo(door.pageBell == -1),
            YesNo(door.callerAlarm == -1),
            door.fullName,
            door.city,
            door.homePhone,
            door.dataPhone,
            door.password,
            FieldNumberText(DropItem::kSecurityLevel, door.securityLevel),
            FieldNumberText(DropItem::kTimesOn, door.timesOn),
            door.lastCallDate,
            own.secondsLeftText,
            NumberText(door.minutesLeft),
            door.graphicsText,
            FieldNumberText(DropItem::kPageLength, door.pageLength),
            door.expertMode,
            door.conferencesRegistered,
            text::TrimLeft(door.conference),
            door.expirationDate,
            FieldNumberText(DropItem::kUserRecord, door.userRecord),
            door.protocol,
            FieldNumberText(DropItem::kTotalUploads, door.totalUploads),
            FieldNumberText(DropItem::kTotalDownloads, door.totalDownloads),
            FieldNumberText(DropItem::kDailyDownloadK, door.dailyDownloadK),
            FieldNumberText(DropItem::kDailyDownloadLimitK, door.dailyDownloadLimitK),
            door.birthDate,
            door.mainDirectory,
            door.genDirectory,
            own.sysopName,
            door.alias,
            own.eventTime,
            YesNo(door.errorCorrected == 1),
            door.ansiNgModeText,
            door.recordLockingText,
            FieldNumberText(DropItem::kDoorSysDefaultColor, own.defaultColor),
            FieldNumberText(DropItem::kDoorSysTimeCredits, own.timeCredits),
            door.lastScanDate,
            door.logonTime,
            own.lastCallTime,
            FieldNumberText(DropItem::kDoorSysMaxDailyFiles, own.maxDailyFiles),
            FieldNumberText(DropItem::kFilesDownloadedToday, door.filesDownloadedToday),
            FieldNumberText(DropItem::kTotalUploadK, door.totalUploadK),
            FieldNumberText(DropItem::kTotalDownloadK, door.totalDownloadK),
            door.userComment,
            FieldNumberText(DropItem::kDoorSysDoorsOpened, own.doorsOpened),
            FieldNumberText(DropItem::kMessagesLeft, door.messagesLeft),
        };
        // The long forms: a BBS that gave no main directory wrote the
        // 32-line file, one without a general directory the 33-line one.
        // A board that wrote more lines (52, with both directories left
        // empty) gets as many back, so nothing after them is lost.
        size_t count = door.mainDirectory.empty() ? 32 : door.genDirectory.empty() ? 33 : lines.size();
        // A negative count is raised to 0 before the cast; as a size_t it would become a huge
        // number and force the full form.
        const size_t read = static_cast<size_t>(std::max<int16_t>(own.lineCount, 0));
        // The count read is capped at the 52 entries there are, and can only lengthen the file.
        // With no main directory, 52 lines read give max(32, 52) = 52, 40 give 40, and 20 still
        // give 32. With both directories present the result is 52 whatever was read.
        count = std::max(count, std::min(read, lines.size()));
        // The count is at most the size of the list, so this only drops entries and never adds
        // empty lines.
        lines.resize(count);
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
