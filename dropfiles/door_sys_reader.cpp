/*
 * Reads DOOR.SYS into the global door context, taking each item by its line number. Items that
 * only the writer needs, and the number of lines found, go to the doorSys part of the shared drop
 * image. WriteDoorSys later uses both, so a change to a line here needs the matching change there.
 * Files shorter than the full 52 lines are accepted, and a missing logon time is replaced by the
 * time of reading. A DoorFault ends the reading and goes to GetSysErrorHandler.
 */
#include "dropfiles/door_sys_reader.h"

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

constexpr int kDoorSysLines = 52;

// "MM?DD?YY" or "MM?DD?YYYY" to "MM-DD-YY": whatever stands between the parts,
// the last two characters are the year.
std::string LastCallDate(const std::string& line) {
    // An item the BBS left empty stays empty rather than becoming "--".
    if (line.empty()) return {};
    // The test on the start position matters because substr throws when it begins past the end of
    // the string. A short line gives an empty part instead.
    auto part = [&](size_t from, size_t n) { return from < line.size() ? line.substr(from, n) : ""; };
    std::string year = line.size() >= 2 ? line.substr(line.size() - 2) : line;
    // "12/31/1995" gives "12", "31" and "95", so "12-31-95". The positions are fixed, so month and
    // day must have two digits each.
    return part(0, 2) + "-" + part(3, 2) + "-" + year;
}

}  // namespace

void ReadDoorSys() {
    int16_t location = 30;
    try {
        dropfile::DoorSysImage& own = dropfile::TheDropImage().doorSys;
        door.dropFileType = dropfile::kDoorSys;
        RequireDropFile(door.dropFilePath, location);
        // Receives how many lines were found. The writer uses this count to avoid giving back a
        // shorter file than the board wrote.
        size_t found = 0;
        std::vector<std::string> line = ReadDropLines(door.dropFilePath, kDoorSysLines, true, found);
        own.lineCount = static_cast<int16_t>(found);
        auto item = [&](int n) -> const std::string& { return dropitems::Line(line, n); };
        // A flag is -1 only for exactly "Y"; a small "y", an empty item or anything else is 0. The
        // writer tests for -1 to print the answer again.
        auto on = [&](int n) -> int16_t { return item(n) == "Y" ? -1 : 0; };

        door.comPortText = item(1);
        // The line is kept apart from connectSpeed because a local call replaces connectSpeed with
        // "LOCAL" just below, and the writer must return the board's own text.
        own.baudText = item(2);
        door.connectSpeed = item(2);
        door.comPort = dropitems::ComPortOfName(item(1), dropitems::PortColon::kAlways);
        if (door.comPort == 0) {
            door.localMode = 1;
            door.connectSpeed = "LOCAL";
        }

        own.dataBits = LineValue16(item(3), DropItem::kDoorSysDataBits);
        door.nodeNumber = LineValue16(item(4), DropItem::kNodeNumber);
        door.portSpeed = item(5);
        door.localDisplay = on(6);
        door.printerOn = on(7);
        door.pageBell = on(8);
        door.callerAlarm = on(9);
        door.fullName = item(10);
        door.city = item(11);
        door.homePhone = item(12);
        door.dataPhone = item(13);
        door.password = item(14);
        door.securityLevel = LineValue32(item(15), DropItem::kSecurityLevel);
        door.timesOn = LineValue16(item(16), DropItem::kTimesOn);
        // The context holds the dashed form with a two-digit year, and that form is also what is
        // written back.
        door.lastCallDate = LastCallDate(item(17));
        own.secondsLeftText = item(18);
        // The writer fills this line from minutesLeft, not from the value stored here.
        door.minutesAtEntry = LineValue16(item(19), DropItem::kMinutesAtEntry);
        door.graphicsText = item(20);
        door.graphicsMode = item(20) == "GR" ? -1 : 0;
        door.pageLength = LineValue16(item(21), DropItem::kPageLength);
        door.expertMode = item(22);
        door.conferencesRegistered = item(23);
        door.conference = item(24);
        door.expirationDate = item(25);
        door.userRecord = LineValue16(item(26), DropItem::kUserRecord);
        door.protocol = item(27);
        door.totalUploads = LineValue32(item(28), DropItem::kTotalUploads);
        door.totalDownloads = LineValue32(item(29), DropItem::kTotalDownloads);
        door.dailyDownloadK = LineValue32(item(30), DropItem::kDailyDownloadK);
        door.dailyDownloadLimitK = LineValue32(item(31), DropItem::kDailyDownloadLimitK);
        door.birthDate = item(32);
        // This item and the next also decide the length of the file written back: an empty one can
        // mean the 32-line or 33-line form.
        door.mainDirectory = item(33);
        door.genDirectory = item(34);
        own.sysopName = item(35);
        door.alias = item(36);
        own.eventTime = item(37);
        // Here "Y" is 1, not the -1 that on() gives, and the writer compares with 1. Using on()
        // for this item would make it write the wrong answer.
        door.errorCorrected = item(38) == "Y" ? 1 : 0;
        door.ansiNgModeText = item(39);
        door.recordLockingText = item(40);
        own.defaultColor = LineValue16(item(41), DropItem::kDoorSysDefaultColor);
        own.timeCredits = LineValue16(item(42), DropItem::kDoorSysTimeCredits);
        door.lastScanDate = item(43);
        door.logonTime = item(44);
        door.logonMinute = MinuteOfDay(door.logonTime);
        own.lastCallTime = item(45);
        own.maxDailyFiles = LineValue16(item(46), DropItem::kDoorSysMaxDailyFiles);
        door.filesDownloadedToday = LineValue32(item(47), DropItem::kFilesDownloadedToday);
        door.totalUploadK = LineValue32(item(48), DropItem::kTotalUploadK);
        door.totalDownloadK = LineValue32(item(49), DropItem::kTotalDownloadK);
        door.userComment = item(50);
        own.doorsOpened = LineValue16(item(51), DropItem::kDoorSysDoorsOpened);
        door.messagesLeft = LineValue16(item(52), DropItem::kMessagesLeft);

        if (door.logonTime.empty()) {
            LogonAtTimeOfReading();
        }
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
