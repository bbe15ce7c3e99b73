/*
 * Fills the door context from a 19-line text drop file, loaded with blanks trimmed and taken in
 * line order. The logon line is kept whole beside the time and minute derived from it, so that
 * WriteUserInfoDat can return it as read. A DoorFault goes to GetSysErrorHandler with location 75.
 */
#include "dropfiles/userinfo_dat_reader.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"

namespace {

constexpr int kUserInfoLines = 19;

}  // namespace

void ReadUserInfoDat() {
    int16_t location = 75;
    try {
        door.dropFileType = dropfile::kUserInfoDat;
        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> line = ReadDropLines(door.dropFilePath, kUserInfoLines, true);
        auto item = [&](int n) -> const std::string& { return dropitems::Line(line, n); };

        door.fullName = item(1);
        door.connectSpeed = item(2);
        door.callInfoLine27 = item(3);
        door.ansiNgModeText = item(4);
        // Case counts: "y" gives 0. The writer tests for the 1.
        door.errorCorrected = item(5) == "Y" ? 1 : 0;
        door.logonTimeLine = item(6);
        // "19:45:10" gives "19:45", from which the next line makes minute 19 * 60 + 45 = 1185. An
        // empty item is no error, as substr at position 0 gives empty text.
        door.logonTime = text::Trim(item(6).substr(0, 5));
        door.logonMinute = MinuteOfDay(door.logonTime);
        door.callInfoLine10 = item(7);
        door.minutesAtEntry = LineValue16(item(8), "minutesAtEntry");
        door.userInfoLine9 = item(9);
        door.lastConference = LineValue16(item(10), "lastConference");
        door.userInfoLine11 = LineValue16(item(11), "userInfoLine11");
        door.userInfoLine12 = item(12);
        door.userInfoLine13 = LineValue16(item(13), "userInfoLine13");
        door.callInfoLine36 = item(14);
        door.alias = item(15);
        door.userInfoLine16 = item(16);
        door.userInfoLine17 = LineValue32(item(17), "userInfoLine17");
        door.userInfoLine18 = LineValue32(item(18), "userInfoLine18");
        door.lastScanDate = item(19);
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
