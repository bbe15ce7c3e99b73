#include "dropfiles/pcboard_sys_writer.h"

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/pcboard_records.h"
#include "dropfiles/putsys_errors.h"

void WritePcboardSys() {
    const int16_t location = 9921;
    try {
        // The account first: a failure on PCBOARD.SYS then still leaves the
        // caller's new level with the board.
        pcb::WriteUserFileRecord();
        pcb::WritePcbSysRecord(door.dropFilePath, true);
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
