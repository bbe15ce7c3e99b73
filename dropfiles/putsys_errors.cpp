#include "dropfiles/putsys_errors.h"

#include "core/door_context.h"
#include "core/drop_file_formats.h"
#include "terminal/error_report.h"

// A writer's step that names no file of its own was at the drop file.
void PutSysErrorHandler(int16_t code, int16_t location) {
    ErrorReport(location, code,
                std::string("Error writing back ") + DropFileName(door.dropFileType) + ": " +
                    FaultText(code, door.dropFilePath));
}
