/*
 * Rebuilds CALLINFO.BBS from the door context and from the lines that ReadCallInfoBbs kept in the
 * shared drop image. The whole file is put together as a list of strings in memory and handed to
 * WriteLineFile in one call. It relies on the reader having filled the image first. A DoorFault
 * goes to PutSysErrorHandler with the location.
 */
#include "dropfiles/callinfo_bbs_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

using dropfile::DropItem;

namespace {

// The speed back as the one-digit code the reader turned it from; a speed
// without a code was read as it stands and goes back the same way.
std::string SpeedCode(const std::string& speed) {
    // Searches the reader's own table, so the text of entry 3 goes back as "3". If two entries
    // were equal, the lower code would be written.
    for (int code = 0; code <= 5; ++code)
        if (speed == dropitems::kCallInfoSpeeds[code]) return std::to_string(code);
    return speed;
}

}  // namespace

void WriteCallInfoBbs() {
    int16_t location = 9917;
    try {
        const dropfile::CallInfoImage& own = dropfile::TheDropImage().callInfo;
        // Always the long form: a BBS that wrote 30 lines reads the first 30.
        std::vector<std::string> lines = {
            door.fullName,
            SpeedCode(door.connectSpeed),
            door.city,
            FieldNumberText(DropItem::kSecurityLevel, door.securityLevel),
            NumberText(door.minutesLeft),
            door.graphicsText,
            door.password,
            FieldNumberText(DropItem::kUserRecord, door.userRecord),
            FieldNumberText(DropItem::kMinutesUsed, door.minutesUsed),
            own.line10,
            door.logonTimeLine,
            door.conferencesRegistered,
            FieldNumberText(DropItem::kFilesDownloadedToday, door.filesDownloadedToday),
            FieldNumberText(DropItem::kDailyDownloadLimitK, door.dailyDownloadLimitK),
            FieldNumberText(DropItem::kDailyDownloadK, door.dailyDownloadK),
            FieldNumberText(DropItem::kCallInfoLine16, own.line16),
            door.homePhone,
            own.line18,
            door.expertMode,
            door.protocol,
            door.lastScanDate,
            FieldNumberText(DropItem::kTimesOn, door.timesOn),
            FieldNumberText(DropItem::kPageLength, door.pageLength),
            own.line24,
            FieldNumberText(DropItem::kTotalUploads, door.totalUploads),
            FieldNumberText(DropItem::kTotalDownloads, door.totalDownloads),
            own.line27,
            own.connectionType,
            door.comPortText,
            door.birthDate,
            door.portSpeed,
            own.line32,
            own.mnpText,
            own.line34,
            FieldNumberText(DropItem::kNodeNumber, door.nodeNumber),
            own.line36,
        };
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
