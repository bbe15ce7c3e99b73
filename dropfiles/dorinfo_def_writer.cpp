#include "dropfiles/dorinfo_def_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

using dropfile::DropItem;

namespace {

// This format keeps the sign blank on its two numbers; an item that did not
// fit goes back exactly as read.
std::string SignedFieldText(DropItem item, int64_t value) {
    std::string asRead = FieldNumberText(item, value);
    // A level of 110 compares equal and gets its sign blank; an item kept as "70000" differs from
    // the number in the field and is returned untouched.
    return asRead == NumberText(value) ? SignedNumberText(value) : asRead;
}

}  // namespace

void WriteDorInfoDef() {
    int16_t location = 9920;
    try {
        const dropfile::DorInfoImage& own = dropfile::TheDropImage().dorInfo;
        std::vector<std::string> lines = {
            text::Trim(dropfile::TheDropImage().bbsName),
            own.sysopFirst,
            own.sysopLast,
            door.localMode == 1 ? std::string("COM0") : door.comPortText,
            door.baudLine,
            door.recordLockingText,
            door.firstName,
            door.lastName,
            door.city,
            door.graphicsText,
            SignedFieldText(DropItem::kSecurityLevel, door.securityLevel),
            SignedNumberText(door.minutesLeft),
        };
        // A file read with twelve lines goes back with twelve, not with an empty thirteenth.
        if (!own.line13.empty()) lines.push_back(own.line13);
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
