/*
 * Fills the door context from the 18 lines of the file, by position, and then sets the values that
 * no line supplies. The two texts without a door field go to the drop image for WriteTriBbsSys. A
 * DoorFault ends in GetSysErrorHandler with location 73.
 */
#include "dropfiles/tribbs_sys_reader.h"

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

constexpr int kTriBbsLines = 18;

}  // namespace

void ReadTriBbsSys() {
    int16_t location = 73;
    try {
        dropfile::TriBbsImage& own = dropfile::TheDropImage().triBbs;
        using dropitems::Line;
        using text::Trim;
        door.dropFileType = dropfile::kTriBbsSys;
        RequireDropFile(door.dropFilePath, location);
        // Untrimmed: texts keep the blanks the BBS wrote; only the switches
        // and the sysop name are trimmed.
        std::vector<std::string> lines = ReadDropLines(door.dropFilePath, kTriBbsLines, false);
        auto item = [&](int n) -> const std::string& { return Line(lines, n); };

        door.userRecord = LineValue16(item(1), DropItem::kUserRecord);
        door.fullName = item(2);
        // The first name is what stands before the first blank: "JOHN DOE" gives "JOHN". A name
        // without a blank leaves door.firstName as it was.
        size_t blank = item(2).find(' ');
        if (blank != std::string::npos) door.firstName = item(2).substr(0, blank);
        door.password = item(3);
        door.securityLevel = LineValue32(item(4), DropItem::kSecurityLevel);
        door.expertMode = Trim(item(5));
        door.ansiDetected = Trim(item(6)) == "Y" ? -1 : 0;
        door.minutesAtEntry = LineValue16(item(7), DropItem::kMinutesAtEntry);
        door.homePhone = item(8);
        door.city = item(9);
        door.birthDate = item(10);
        door.nodeNumber = LineValue16(item(11), DropItem::kNodeNumber);
        door.comPort = LineValue16(item(12), DropItem::kComPort);
        // The line is untrimmed and compared exactly, so "0" with a blank beside it is kept as a
        // speed text.
        door.connectSpeed = item(13) == "0" ? std::string("LOCAL") : item(13);
        // Needs connectSpeed from the step before: with "0" on both lines, both speeds become
        // "LOCAL".
        door.portSpeed = item(14) == "0" ? door.connectSpeed : item(14);
        own.rtsCtsText = item(15);
        // On is -1 for this format, while the SFDOORS.DAT and USERINFO.DAT readers store 1; the
        // writer tests for the same -1.
        door.errorCorrected = Trim(item(16)) == "Y" ? -1 : 0;
        dropfile::TheDropImage().bbsName = item(17);
        door.sysopName = Trim(item(18));

        door.localDisplay = -1;
        LogonAtTimeOfReading();
        door.timesOn = 1;
        // A fixed date, as none of the lines is read as the date of the last call.
        door.lastCallDate = "01-01-80";
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
