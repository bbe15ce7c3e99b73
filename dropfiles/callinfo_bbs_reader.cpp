/*
 * Turns the lines of CALLINFO.BBS into fields of the global door context. ReadDropLines loads the
 * text, and each line is then picked by its number and converted. What the door uses goes to the
 * context. What must go back unchanged goes to the callInfo part of the shared drop image, where
 * WriteCallInfoBbs finds it, so the reader has to run before the writer. A DoorFault ends the
 * reading and passes to GetSysErrorHandler with the location.
 */
#include "dropfiles/callinfo_bbs_reader.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"

using dropfile::DropItem;

namespace {

constexpr int kCallInfoLines = 36;

// The one-digit speed code of line 2; anything else is taken as it stands.
std::string SpeedFromCode(const std::string& code) {
    // The digit is the index into the table: "3" gives entry 3. "6" or "2400" fails the test and
    // is returned unchanged, so the index stays within 0 to 5.
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '5') return dropitems::kCallInfoSpeeds[code[0] - '0'];
    return code;
}

void MakeLocal() {
    door.connectSpeed = "LOCAL";
    door.localMode = 1;
}

}  // namespace

void ReadCallInfoBbs() {
    int16_t location = 20;
    try {
        dropfile::CallInfoImage& own = dropfile::TheDropImage().callInfo;
        using dropitems::Line;
        // Set before the file is looked for, so the type is already known if the error handler
        // runs.
        door.dropFileType = dropfile::kCallInfoBbs;
        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> lines = ReadDropLines(door.dropFilePath, kCallInfoLines, true);
        auto item = [&](int n) -> const std::string& { return Line(lines, n); };

        door.fullName = item(1);
        door.connectSpeed = SpeedFromCode(item(2));
        if (door.connectSpeed == "LOCAL") door.localMode = 1;
        door.city = item(3);
        // The DropItem named here is the one the writer gives to FieldNumberText for the same
        // line. Keep the two in step.
        door.securityLevel = LineValue32(item(4), DropItem::kSecurityLevel);
        door.minutesAtEntry = LineValue16(item(5), DropItem::kMinutesAtEntry);
        door.graphicsText = item(6);
        door.graphicsMode = item(6) == "COLOR" ? -1 : 0;
        door.password = item(7);
        door.userRecord = LineValue16(item(8), DropItem::kUserRecord);
        door.minutesUsed = LineValue16(item(9), DropItem::kMinutesUsed);
        own.line10 = item(10);
        door.logonTimeLine = item(11);
        // The first five characters are the time, so "14:05 xyz" gives "14:05". The whole line
        // stays in logonTimeLine for the writer.
        door.logonTime = text::Trim(item(11).substr(0, 5));
        door.logonMinute = MinuteOfDay(door.logonTime);
        door.conferencesRegistered = item(12);
        door.filesDownloadedToday = LineValue32(item(13), DropItem::kFilesDownloadedToday);
        door.dailyDownloadLimitK = LineValue32(item(14), DropItem::kDailyDownloadLimitK);
        door.dailyDownloadK = LineValue32(item(15), DropItem::kDailyDownloadK);
        own.line16 = LineValue32(item(16), DropItem::kCallInfoLine16);
        door.homePhone = item(17);
        own.line18 = item(18);
        // The context gets eight characters with dashes, "12/31/95" becoming "12-31-95", while
        // line18 keeps the line as read for writing back.
        door.lastCallDate = item(18).substr(0, 8);
        for (char& c : door.lastCallDate)
            if (c == '/') c = '-';
        door.expertMode = item(19);
        door.protocol = item(20);
        door.lastScanDate = item(21);
        door.timesOn = LineValue16(item(22), DropItem::kTimesOn);
        door.pageLength = LineValue16(item(23), DropItem::kPageLength);
        own.line24 = item(24);
        door.totalUploads = LineValue32(item(25), DropItem::kTotalUploads);
        door.totalDownloads = LineValue32(item(26), DropItem::kTotalDownloads);
        own.line27 = item(27);
        own.connectionType = item(28);
        if (text::Upper(item(28)) == "LOCAL") MakeLocal();
        door.comPortText = item(29);
        door.comPort = dropitems::ComPortOfName(item(29), dropitems::PortColon::kEither);
        if (door.comPort == 0) MakeLocal();
        door.birthDate = item(30);

        // The long form's extra lines; a 30-line file keeps what start-up set.
        door.nodeNumber = 1;
        // From here on an empty item means the line was not given, and the earlier value must not
        // be overwritten.
        if (!item(31).empty()) door.portSpeed = item(31);
        if (!item(32).empty()) own.line32 = item(32);
        if (!item(33).empty()) {
            own.mnpText = item(33);
            if (item(33).find("MNP") != std::string::npos) door.errorCorrected = -1;
        }
        if (!item(34).empty()) own.line34 = item(34);
        if (!item(35).empty()) {
            door.nodeNumber = LineValue16(item(35), DropItem::kNodeNumber);
            if (door.nodeNumber <= 0) door.nodeNumber = 1;
        }
        if (!item(36).empty()) own.line36 = item(36);

        door.localDisplay = -1;
    } catch (const DoorFault& f) {
        // Fields filled before the fault keep their new values; nothing is rolled back here.
        GetSysErrorHandler(f.code, location);
    }
}
