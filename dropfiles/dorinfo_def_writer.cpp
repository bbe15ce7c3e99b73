/*
 * Rebuilds the lines of DORINFOx.DEF from the door context in the order ReadDorInfoDef takes them,
 * and hands them to WriteLineFile. The time line carries door.minutesLeft, not the minutes read at
 * entry. A DoorFault goes to PutSysErrorHandler.
 */
#include "dropfiles/dorinfo_def_writer.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/text_items.h"
#include "dropfiles/write_rules.h"

namespace {

// This format keeps the sign blank on its two numbers; an item that did not
// fit goes back exactly as read.
std::string SignedFieldText(const char* fieldName, int64_t value) {
    // A level of 50 whose two texts are both "50" goes out as " 50"; if they differ, the text as
    // read is kept.
    std::string asRead = FieldNumberText(fieldName, value);
    return asRead == NumberText(value) ? SignedNumberText(value) : asRead;
}

}  // namespace

void WriteDorInfoDef() {
    int16_t location = 9920;
    try {
        std::vector<std::string> lines = {
            text::Trim(door.dropBbsName),
            door.dorInfoSysopFirst,
            door.dorInfoSysopLast,
            door.localMode == 1 ? std::string("COM0") : door.comPortText,
            door.baudLine,
            door.recordLockingText,
            door.firstName,
            door.lastName,
            door.city,
            door.graphicsText,
            SignedFieldText("securityLevel", door.securityLevel),
            SignedNumberText(door.minutesLeft),
        };
        // A file without a thirteenth item goes back with twelve lines, not with an empty one
        // added.
        if (!door.dorInfoLine13.empty()) lines.push_back(door.dorInfoLine13);
        WriteLineFile(door.dropFilePath, lines, location);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
