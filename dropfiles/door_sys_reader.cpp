/*
 * Reads up to 52 lines of DOOR.SYS into the shared door context, picking items by line number.
 * Yes/no items become -1 or 0, numbers are stored with their field name so that text too large for
 * a field can be kept, and the last-call date is brought to one form. The port decides whether the
 * run is local, and a missing logon time is dealt with last, once the other items are in place. A
 * DoorFault goes to GetSysErrorHandler with the location number.
 */
#include "dropfiles/door_sys_reader.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"

namespace {

// Also the upper bound of doorSysLineCount, so the cast to int16_t below loses nothing.
constexpr int kDoorSysLines = 52;

// "MM?DD?YY" or "MM?DD?YYYY" to "MM-DD-YY": whatever stands between the parts,
// the last two characters are the year.
std::string LastCallDate(const std::string& line) {
    // An item the BBS left empty stays empty rather than becoming "--".
    if (line.empty()) return {};
    // The bounds test gives an empty part for a short line, where substr would throw if it started
    // past the end.
    auto part = [&](size_t from, size_t n) { return from < line.size() ? line.substr(from, n) : ""; };
    // "03/15/1994" and "03/15/94" both end in "94", so both come out as "03-15-94". A
    // one-character line is taken whole, because size() - 2 would wrap around.
    std::string year = line.size() >= 2 ? line.substr(line.size() - 2) : line;
    return part(0, 2) + "-" + part(3, 2) + "-" + year;
}

}  // namespace

void ReadDoorSys() {
    int16_t location = 30;
    try {
        door.dropFileType = dropfile::kDoorSys;
        RequireDropFile(door.dropFilePath, location);
        size_t found = 0;
        std::vector<std::string> line = ReadDropLines(door.dropFilePath, kDoorSysLines, true, found);
        // Kept so that the file goes back at least as long as it was found.
        door.doorSysLineCount = static_cast<int16_t>(found);
        auto item = [&](int n) -> const std::string& { return dropitems::Line(line, n); };
        // Only a capital "Y" alone on the line counts as on; an empty item or "y" gives 0.
        auto on = [&](int n) -> int16_t { return item(n) == "Y" ? -1 : 0; };

        door.comPortText = item(1);
        door.doorSysBaudText = item(2);
        // The same line is stored twice: connectSpeed may be replaced by "LOCAL" below, while
        // doorSysBaudText keeps the text as read.
        door.connectSpeed = item(2);
        door.comPort = dropitems::ComPortOfName(item(1), dropitems::PortColon::kAlways);
        // Port 0 marks a local run. localMode is only set here and never cleared, so a value from
        // before the read survives for other ports.
        if (door.comPort == 0) {
            door.localMode = 1;
            door.connectSpeed = "LOCAL";
        }

        door.dataBits = LineValue16(item(3), "dataBits");
        door.nodeNumber = LineValue16(item(4), "nodeNumber");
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
        door.securityLevel = LineValue32(item(15), "securityLevel");
        door.timesOn = LineValue16(item(16), "timesOn");
        door.lastCallDate = LastCallDate(item(17));
        door.secondsLeftText = item(18);
        door.minutesAtEntry = LineValue16(item(19), "minutesAtEntry");
        door.graphicsText = item(20);
        door.graphicsMode = item(20) == "GR" ? -1 : 0;
        door.pageLength = LineValue16(item(21), "pageLength");
        door.expertMode = item(22);
        door.conferencesRegistered = item(23);
        door.conference = item(24);
        door.expirationDate = item(25);
        door.userRecord = LineValue16(item(26), "userRecord");
        door.protocol = item(27);
        door.totalUploads = LineValue32(item(28), "totalUploads");
        door.totalDownloads = LineValue32(item(29), "totalDownloads");
        door.dailyDownloadK = LineValue32(item(30), "dailyDownloadK");
        door.dailyDownloadLimitK = LineValue32(item(31), "dailyDownloadLimitK");
        door.birthDate = item(32);
        door.mainDirectory = item(33);
        door.genDirectory = item(34);
        door.doorSysSysopName = item(35);
        door.alias = item(36);
        door.eventTime = item(37);
        // On is 1 here, unlike the -1 of the other yes/no items and of the CALLINFO.BBS reader;
        // both are nonzero.
        door.errorCorrected = item(38) == "Y" ? 1 : 0;
        door.ansiNgModeText = item(39);
        door.recordLockingText = item(40);
        door.defaultColor = LineValue16(item(41), "defaultColor");
        door.timeCredits = LineValue16(item(42), "timeCredits");
        door.lastScanDate = item(43);
        door.logonTime = item(44);
        door.logonMinute = MinuteOfDay(door.logonTime);
        door.lastCallTime = item(45);
        door.maxDailyFiles = LineValue16(item(46), "maxDailyFiles");
        door.filesDownloadedToday = LineValue32(item(47), "filesDownloadedToday");
        door.totalUploadK = LineValue32(item(48), "totalUploadK");
        door.totalDownloadK = LineValue32(item(49), "totalDownloadK");
        door.userComment = item(50);
        door.doorsOpened = LineValue16(item(51), "doorsOpened");
        door.messagesLeft = LineValue16(item(52), "messagesLeft");

        if (door.logonTime.empty()) {
            LogonAtTimeOfReading();
        }
    } catch (const DoorFault& f) {
        // Only DoorFault is caught, so a ProgramEnd thrown during the read goes on unwinding to
        // main.
        GetSysErrorHandler(f.code, location);
    }
}
