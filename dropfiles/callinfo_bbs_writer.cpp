/*
 * Rebuilds CALLINFO.BBS from the door context as 36 lines and hands them to WriteLineFile. It
 * relies on ReadCallInfoBbs having filled the context: items the door does not use come back from
 * the callInfoLine fields, and numbers go through FieldNumberText under the names the reader gave
 * them. A DoorFault goes to PutSysErrorHandler with location 9917.
 */
#include "dropfiles/callinfo_bbs_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

namespace {

// The speed back as the one-digit code the reader turned it from; a speed
// without a code was read as it stands and goes back the same way.
std::string SpeedCode(const std::string& speed) {
    // Entry 3 of the table goes back as "3", the inverse of the lookup in SpeedFromCode; if two
    // entries were equal, the lower code would win.
    for (int code = 0; code <= 5; ++code)
        if (speed == dropitems::kCallInfoSpeeds[code]) return std::to_string(code);
    return speed;
}

}  // namespace

void WriteCallInfoBbs() {
    int16_t location = 9917;
    try {
        // Always the long form: a BBS that wrote 30 lines reads the first 30.
        std::vector<std::string> lines = {
            door.fullName,
            SpeedCode(door.connectSpeed),
            door.city,
            FieldNumberText("securityLevel", door.securityLevel),
            NumberText(door.minutesLeft),
            door.graphicsText,
            door.password,
            FieldNumberText("userRecord", door.userRecord),
            FieldNumberText("minutesUsed", door.minutesUsed),
            door.callInfoLine10,
            door.logonTimeLine,
            door.conferencesRegistered,
            FieldNumberText("filesDownloadedToday", door.filesDownloadedToday),
            FieldNumberText("dailyDownloadLimitK", door.dailyDownloadLimitK),
            FieldNumberText("dailyDownloadK", door.dailyDownloadK),
            FieldNumberText("callInfoLine16", door.callInfoLine16),
            door.homePhone,
            door.callInfoLine18,
            door.expertMode,
            door.protocol,
            door.lastScanDate,
            FieldNumberText("timesOn", door.timesOn),
            FieldNumberText("pageLength", door.pageLength),
            door.callInfoLine24,
            FieldNumberText("totalUploads", door.totalUploads),
            FieldNumberText("totalDownloads", door.totalDownloads),
            door.callInfoLine27,
            door.connectionType,
            door.comPortText,
            door.birthDate,
            door.portSpeed,
            door.callInfoLine32,
            door.mnpText,
            door.callInfoLine34,
            FieldNumberText("nodeNumber", door.nodeNumber),
            door.callInfoLine36,
        };
        // The list is complete before this call, so a failure while building it leaves the file
        // untouched.
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
