#include "dropfiles/chain_txt_reader.h"

#include <limits>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"

namespace {

constexpr int kChainLines = 29;

// Whole minutes in an item of seconds, the remainder dropped; a count of
// seconds too large for its field stays the most negative value.
int16_t MinutesFromSeconds(const std::string& item) {
    int32_t seconds = LineValue32(item);
    if (seconds == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int16_t>::min();
    return dropitems::Fit16(seconds / 60);
}

}  // namespace

void ReadChainTxt() {
    int16_t location = 130;
    try {
        door.dropFileType = dropfile::kChainTxt;
        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> lines = ReadDropLines(door.dropFilePath, kChainLines, true);
        auto item = [&](int n) -> const std::string& { return dropitems::Line(lines, n); };

        // Nothing is written back for this format, so the items it does not
        // use are not kept.
        door.userRecord = LineValue16(item(1));
        door.alias = item(2);
        door.fullName = item(3);
        door.lastCallDate = item(8);
        door.pageLength = LineValue16(item(10));
        door.securityLevel = LineValue32(item(11));
        if (item(14).find('1') != std::string::npos) door.graphicsMode = -1;
        door.minutesAtEntry = MinutesFromSeconds(item(16));
        door.baudLine = item(20);
        door.connectSpeed = item(20).find("KB") != std::string::npos ? "LOCAL" : item(20);
        door.comPort = LineValue16(item(21));
        dropfile::TheDropImage().bbsName = item(22);
        door.logonSeconds = LineValue32(item(24));
        door.minutesUsed = MinutesFromSeconds(item(25));
        door.totalUploadK = LineValue32(item(26));
        door.totalUploads = LineValue32(item(27));
        door.totalDownloadK = LineValue32(item(28));
        door.totalDownloads = LineValue32(item(29));

        door.localDisplay = -1;
        door.nodeNumber = 1;
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
