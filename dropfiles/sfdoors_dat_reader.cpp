/*
 * Fills the door context from a text file whose meaning lies in line positions. Values the file
 * does not supply are set first, then the file is checked, loaded and taken apart line by line.
 * Lines without a field in the door context go to the drop image's sfDoors part, from which
 * WriteSfDoorsDat puts them back. A DoorFault on the way ends in GetSysErrorHandler with this
 * reader's location.
 */
#include "dropfiles/sfdoors_dat_reader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"
#include "os/clock.h"

using dropfile::DropItem;

namespace {

// The last of these lines is optional; the others are rewritten whether or not the file held them.
constexpr int kSfDoorsLines = 33;

// Month, day and two-digit year: 5 March 2024 gives "03-05-24". The remainders hold each part to
// two digits, which keeps the text well inside the buffer.
std::string TodayText() {
    pc::WallTime now = pc::CurrentClock().Now();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", now.month % 100, now.day % 100,
                  now.year % 100);
    return text;
}

// Hours and minutes of a second of the day, digits without padding ("9:5").
std::string LogonTimeFromSeconds(int32_t seconds) {
    // 51330 gives "14:15": 14 full hours leave 930 seconds, which are 15 minutes, and the odd 30
    // seconds are dropped.
    return std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60);
}

}  // namespace

void ReadSfDoorsDat() {
    int16_t location = 120;
    try {
        dropfile::SfDoorsImage& own = dropfile::TheDropImage().sfDoors;
        using dropitems::Line;
        using text::Upper;
        door.dropFileType = dropfile::kSfDoorsDat;
        door.localDisplay = -1;
        door.lastCallDate = TodayText();
        LogonAtTimeOfReading();
        door.timesOn = 1;

        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> lines = ReadDropLines(door.dropFilePath, kSfDoorsLines, true);
        // The numbers below are the file's own line numbers, counted from 1. The result refers
        // into lines and is not a copy.
        auto item = [&](int n) -> const std::string& { return Line(lines, n); };

        // The DropItem has to be the one the writer names for the same line: a number too large
        // for its field is filed under it as text.
        door.userRecord = LineValue16(item(1), DropItem::kUserRecord);
        door.fullName = item(2);
        door.password = item(3);
        door.firstName = item(4);
        // LineNumber gives 0 for text that does not start with a number, so an empty line or the
        // word "LOCAL" also ends as "LOCAL". Any other line is kept whole, with whatever follows
        // its number.
        door.connectSpeed = LineNumber(item(5)) == 0 ? "LOCAL" : item(5);
        door.comPort = LineValue16(item(6), DropItem::kComPort);
        door.minutesAtEntry = LineValue16(item(7), DropItem::kMinutesAtEntry);
        own.line8 = LineValue32(item(8), DropItem::kSfDoorsLine8);
        own.line9 = item(9);
        // Kept as read besides the two switches set below, because the writer returns this text
        // and does not rebuild it from them.
        own.ansiText = item(10);
        // Case does not matter. Any other text leaves both switches as they were before the call.
        if (Upper(item(10)) == "TRUE") {
            door.ansiDetected = -1;
            door.graphicsMode = -1;
        }
        door.securityLevel = LineValue32(item(11), DropItem::kSecurityLevel);
        door.totalUploads = LineValue32(item(12), DropItem::kTotalUploads);
        door.totalDownloads = LineValue32(item(13), DropItem::kTotalDownloads);
        door.timeLimit = LineValue16(item(14), DropItem::kTimeLimit);
        door.logonSeconds = LineValue32(item(15), DropItem::kLogonSeconds);
        // The minute of day stays the one the file was read at.
        door.logonTime = LogonTimeFromSeconds(door.logonSeconds);
        own.line16 = LineValue32(item(16), DropItem::kSfDoorsLine16);
        own.line17 = item(17);
        own.line18 = item(18);
        own.line19 = item(19);
        own.line20 = item(20);
        // On is 1 here, not the -1 of the switches above, and the writer tests for exactly 1.
        if (Upper(item(21)) == "TRUE") door.errorCorrected = 1;
        own.line22 = item(22);
        own.line23 = item(23);
        door.nodeNumber = LineValue16(item(24), DropItem::kNodeNumber);
        own.line25 = LineValue32(item(25), DropItem::kSfDoorsLine25);
        door.filesDownloadedToday = LineValue32(item(26), DropItem::kFilesDownloadedToday);
        door.dailyDownloadLimitK = LineValue32(item(27), DropItem::kDailyDownloadLimitK);
        door.dailyDownloadK = LineValue32(item(28), DropItem::kDailyDownloadK);
        door.totalUploadK = LineValue32(item(29), DropItem::kTotalUploadK);
        door.totalDownloadK = LineValue32(item(30), DropItem::kTotalDownloadK);
        door.homePhone = item(31);
        door.city = item(32);
        // An absent or empty line leaves the image's line33 alone; the writer adds a 33rd line
        // only when that text is not empty.
        if (!item(33).empty()) own.line33 = item(33);
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
