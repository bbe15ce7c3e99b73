/*
 * Fills the door context from the 19 trimmed lines of the file, by position. Lines with no door
 * field are stored in the drop image's userInfo part, as text or as fitted numbers, and
 * WriteUserInfoDat returns them from there. A DoorFault ends in GetSysErrorHandler with location
 * 75.
 */
#include "dropfiles/userinfo_dat_reader.h"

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

constexpr int kUserInfoLines = 19;

}  // namespace

void ReadUserInfoDat() {
    int16_t location = 75;
    try {
        dropfile::UserInfoImage& own = dropfile::TheDropImage().userInfo;
        door.dropFileType = dropfile::kUserInfoDat;
        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> line = ReadDropLines(door.dropFilePath, kUserInfoLines, true);
        auto item = [&](int n) -> const std::string& { return dropitems::Line(line, n); };

        door.fullName = item(1);
        door.connectSpeed = item(2);
        own.line3 = item(3);
        door.ansiNgModeText = item(4);
        // Only a capital "Y" counts as on, stored as 1, the value the writer compares with.
        door.errorCorrected = item(5) == "Y" ? 1 : 0;
        // The whole line is kept for the write-back, since the time taken from it below is only
        // its first five characters.
        door.logonTimeLine = item(6);
        // The trim removes the blank that a short time such as "9:05" leaves within those five
        // characters. An empty line gives an empty time and, in the next step, minute 0.
        door.logonTime = text::Trim(item(6).substr(0, 5));
        door.logonMinute = MinuteOfDay(door.logonTime);
        own.line7 = item(7);
        door.minutesAtEntry = LineValue16(item(8), DropItem::kMinutesAtEntry);
        own.line9 = item(9);
        door.lastConference = LineValue16(item(10), DropItem::kLastConference);
        own.line11 = LineValue16(item(11), DropItem::kUserInfoLine11);
        own.levelName = item(12);
        own.line13 = LineValue16(item(13), DropItem::kUserInfoLine13);
        own.line14 = item(14);
        door.alias = item(15);
        own.line16 = item(16);
        own.line17 = LineValue32(item(17), DropItem::kUserInfoLine17);
        own.line18 = LineValue32(item(18), DropItem::kUserInfoLine18);
        door.lastScanDate = item(19);
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
