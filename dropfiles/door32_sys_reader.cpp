#include "dropfiles/door32_sys_reader.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"
#include "os/inherited_line.h"

using dropfile::DropItem;

namespace {

constexpr int kDoor32Lines = 11;

// Line 1: how the caller is connected (0 is a local call).
constexpr int16_t kCommSerial = 1;
constexpr int16_t kCommSocket = 2;

}  // namespace

void ReadDoor32Sys() {
    int16_t location = 140;
    try {
        door.dropFileType = dropfile::kDoor32Sys;
        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> lines = ReadDropLines(door.dropFilePath, kDoor32Lines, true);
        auto item = [&](int n) -> const std::string& { return dropitems::Line(lines, n); };

        // Nothing is written back for this format; only the user number,
        // which may be too large for its field, is kept as read.
        const int16_t commType = LineValue16(item(1));
        door.comPortText = item(2);
        door.baudLine = item(3);
        door.connectSpeed = item(3);
        door.portSpeed = item(3);
        door.socketHandle = -1;
        door.socketHandleProblem.clear();
        if (commType == kCommSocket) {
            // Looked at now, before the door opens descriptors of its own
            // that could take a number the board left closed.
            door.socketHandle = LineValue32(item(2));
            door.socketHandleProblem = pc::SocketHandleProblem(door.socketHandle);
            door.comPort = 0;
        } else if (commType == kCommSerial) {
            door.comPort = LineValue16(item(2));
        } else {
            // Local, and any type this door does not know, is a call at the
            // board's own keyboard.
            door.comPort = 0;
            door.connectSpeed = "LOCAL";
        }
        dropfile::TheDropImage().bbsName = item(4);
        door.userRecord = LineValue16(item(5), DropItem::kUserRecord);
        door.fullName = item(6);
        door.alias = item(7);
        door.securityLevel = LineValue32(item(8));
        door.minutesAtEntry = LineValue16(item(9));
        door.graphicsMode = LineValue16(item(10)) >= 1 ? -1 : 0;
        door.nodeNumber = LineValue16(item(11));
        if (door.nodeNumber < 1) door.nodeNumber = 1;
        door.localDisplay = -1;
        LogonAtTimeOfReading();
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
