/*
 * Turns the door context back into the text lines of DOOR.SYS. All 52 possible lines are built
 * first, in file order, then the list is cut to the form the board uses, and WriteLineFile puts it
 * at door.dropFilePath. A DoorFault thrown on the way goes to PutSysErrorHandler with the location
 * number.
 */
#include "dropfiles/door_sys_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

void WriteDoorSys() {
    int16_t location = 9919;
    try {
        // The position in this list is the line number in the file, so the order must not change:
        // the 32nd entry is birthDate, the 33rd mainDirectory and the 34th genDirectory, and the
        // cut below counts on that. The switches are on at -1, while errorCorrected is on at 1.
        std::vector<std::string> lines = {
            door.comPortText,
            door.doorSysBaudText,
            FieldNumberText("dataBits", door.dataBits),
            FieldNumberText("nodeNumber", door.nodeNumber),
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
            FieldNumberText("securityLevel", door.securityLevel),
            FieldNumberText("timesOn", door.timesOn),
            door.lastCallDate,
            door.secondsLeftText,
            NumberText(door.minutesLeft),
            door.graphicsText,
            FieldNumberText("pageLength", door.pageLength),
            door.expertMode,
            door.conferencesRegistered,
            text::TrimLeft(door.conference),
            door.expirationDate,
            FieldNumberText("userRecord", door.userRecord),
            door.protocol,
            FieldNumberText("totalUploads", door.totalUploads),
            FieldNumberText("totalDownloads", door.totalDownloads),
            FieldNumberText("dailyDownloadK", door.dailyDownloadK),
            FieldNumberText("dailyDownloadLimitK", door.dailyDownloadLimitK),
            door.birthDate,
            door.mainDirectory,
            door.genDirectory,
            door.doorSysSysopName,
            door.alias,
            door.eventTime,
            YesNo(door.errorCorrected == 1),
            door.ansiNgModeText,
            door.recordLockingText,
            FieldNumberText("defaultColor", door.defaultColor),
            FieldNumberText("timeCredits", door.timeCredits),
            door.lastScanDate,
            door.logonTime,
            door.lastCallTime,
            FieldNumberText("maxDailyFiles", door.maxDailyFiles),
            FieldNumberText("filesDownloadedToday", door.filesDownloadedToday),
            FieldNumberText("totalUploadK", door.totalUploadK),
            FieldNumberText("totalDownloadK", door.totalDownloadK),
            door.userComment,
            FieldNumberText("doorsOpened", door.doorsOpened),
            FieldNumberText("messagesLeft", door.messagesLeft),
        };
        // The long forms: a BBS that gave no main directory wrote the
        // 32-line file, one without a general directory the 33-line one.
        // A board that wrote more lines (52, with both directories left
        // empty) gets as many back, so nothing after them is lost.
        size_t count = door.mainDirectory.empty() ? 32 : door.genDirectory.empty() ? 33 : lines.size();
        // A negative line count would turn into a huge size_t and select all the lines, so it is
        // raised to 0 first.
        const size_t read = static_cast<size_t>(std::max<int16_t>(door.doorSysLineCount, 0));
        // The count can only grow here: with no main directory and 40 lines read, 32 becomes 40.
        // The inner min holds it to 52, since a larger resize would append empty lines.
        count = std::max(count, std::min(read, lines.size()));
        lines.resize(count);
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
