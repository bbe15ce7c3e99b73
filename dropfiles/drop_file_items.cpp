#include "dropfiles/drop_file_items.h"

#include <climits>

#include "core/door_context.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/pcboard_records.h"
#include "dropfiles/read_rules.h"

namespace {

using dropfile::DropItem;

// The number the board wrote for an item, beyond its 16-bit field when it
// did not fit, held to 32 bits.
int32_t AsRead(DropItem item, int16_t value) {
    const auto& unfit = dropfile::TheDropImage().unfitItems;
    const auto it = unfit.find(item);
    if (it == unfit.end()) return value;
    const double real = LineNumber(it->second);
    if (real >= 2147483647.0) return INT32_MAX;
    if (real <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(real);
}

// The boards that write 0 on DOOR.SYS line 52 for every caller, told from a
// caller who has not posted by what they write on lines 33 and 34; nullptr
// for any other drop file. The line files that carry a count are DOOR.SYS
// and USERINFO.DAT, which takes it from the DOOR.SYS beside it.
const char* ZeroCountBoards() {
    if (!CarriesMessageCount(door.dropFileType) || IsRecordFormat(door.dropFileType)) return nullptr;
    if (text::Upper(door.mainDirectory) == "X:\\MAIN\\") return "ENiGMA\xC2\xBD";  // UTF-8, as the report is
    if (door.mainDirectory.empty() && door.genDirectory.empty()) return "Envy, Talisman or Magicka";
    return nullptr;
}

}  // namespace

DropFileCounts CountsFromDropFile() {
    DropFileCounts c;
    c.posts = AsRead(DropItem::kMessagesLeft, door.messagesLeft);
    c.logons = AsRead(DropItem::kTimesOn, door.timesOn);
    c.userNumber = AsRead(DropItem::kUserRecord, door.userRecord);
    c.known = CarriesMessageCount(door.dropFileType);
    const std::string drop = DropFileName(door.dropFileType);
    if (!c.known) {
        c.postsFrom = c.logonsFrom = drop + " carries no count";
    } else if (door.dropFileType == dropfile::kUsersSys) {
        // Its record: no line to name.
        c.postsFrom = c.logonsFrom = drop;
    } else {
        // DOOR.SYS's lines (USERINFO.DAT's counts are the DOOR.SYS beside it).
        c.postsFrom = drop + " line 52";
        c.logonsFrom = drop + " line 16";
    }
    return c;
}

std::optional<std::string> UnfitNodeText() {
    const auto& unfit = dropfile::TheDropImage().unfitItems;
    const auto it = unfit.find(DropItem::kNodeNumber);
    if (it == unfit.end()) return std::nullopt;
    return it->second;
}

std::string ZeroCountBoardSign() {
    const char* boards = ZeroCountBoards();
    if (boards == nullptr) return "";
    return std::string("lines 33 and 34 are as ") + boards +
           " writes them: that board writes 0 on line 52 for every caller";
}

std::string SocketHandleLine() { return "line 2"; }

DropFileCompanion CompanionOfDropFile() {
    if (door.dropFileType != dropfile::kUsersSys) return {"the PCBOARD.SYS", ""};
    return {"the PCBOARD.SYS", pcb::PcboardSysBeside(door.dropFilePath)};
}

bool DropFileHoldsLevelName() { return door.dropFileType == dropfile::kUserInfoDat; }

void SetDropFileLevelName(const std::string& name) { dropfile::TheDropImage().userInfo.levelName = name; }
