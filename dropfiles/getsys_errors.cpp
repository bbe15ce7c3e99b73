/*
 * Turns a reader's fault into one final error report, which names the drop file when the fault
 * itself names none; ErrorReport must not return, or a fault that names its file would be reported
 * twice.
 */
#include "dropfiles/getsys_errors.h"

#include "core/door_context.h"
#include "os/end_trace.h"
#include "terminal/error_report.h"

void GetSysErrorHandler(int16_t code, int16_t location) {
    if (FaultNamesAFile())
        ErrorReport(location, code, "Error reading System File!! " + FaultText(code));
    ErrorReport(location, code,
                "Error reading System File!! Drop file " + QuotedPath(door.dropFilePath) +
                    " or its companions: " + FailureReason(code));
}
