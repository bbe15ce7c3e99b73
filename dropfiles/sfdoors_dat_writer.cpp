/*
 * Lists the door context's values in the order ReadSfDoorsDat takes them, so an entry's position
 * is its line number, and hands the list to WriteLineFile. A DoorFault goes to PutSysErrorHandler
 * with location 9922.
 */
#include "dropfiles/sfdoors_dat_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/write_rules.h"

void WriteSfDoorsDat() {
    int16_t location = 9922;
    try {
        std::vector<std::string> lines = {
            FieldNumberText("userRecord", door.userRecord),
            door.fullName,
            door.password,
            door.firstName,
            LocalAsZero(door.connectSpeed),
            FieldNumberText("comPort", door.comPort),
            NumberText(door.minutesLeft),
            FieldNumberText("sfDoorsLine8", door.sfDoorsLine8),
            door.sfDoorsLine9,
            door.ansiTrueFalseText,
            FieldNumberText("securityLevel", door.securityLevel),
            FieldNumberText("totalUploads", door.totalUploads),
            FieldNumberText("totalDownloads", door.totalDownloads),
            FieldNumberText("timeLimit", door.timeLimit),
            FieldNumberText("logonSeconds", door.logonSeconds),
            FieldNumberText("sfDoorsLine16", door.sfDoorsLine16),
            door.sfDoorsLine17,
            door.sfDoorsLine18,
            door.sfDoorsLine19,
            door.sfDoorsLine20,
            door.errorCorrected == 1 ? "TRUE" : "FALSE",
            door.sfDoorsLine22,
            door.sfDoorsLine23,
            FieldNumberText("nodeNumber", door.nodeNumber),
            FieldNumberText("sfDoorsLine25", door.sfDoorsLine25),
            FieldNumberText("filesDownloadedToday", door.filesDownloadedToday),
            FieldNumberText("dailyDownloadLimitK", door.dailyDownloadLimitK),
            FieldNumberText("dailyDownloadK", door.dailyDownloadK),
            FieldNumberText("totalUploadK", door.totalUploadK),
            FieldNumberText("totalDownloadK", door.totalDownloadK),
            door.homePhone,
            door.city,
        };
        // The last line is optional, so the list holds 32 or 33 entries.
        if (!door.dorInfoLine13.empty()) lines.push_back(door.dorInfoLine13);
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
