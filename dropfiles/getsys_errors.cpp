#include "dropfiles/getsys_errors.h"

#include "core/door_context.h"
#include "os/end_trace.h"
#include "terminal/error_report.h"

void GetSysErrorHandler(int16_t code, int16_t location) {
    TraceEnd("Error reading System File!! Drop file " + Quoted(door.dropFilePath) + " or its companions: " +
             ErrorMessage(code));
    ErrorReport(location, code);
}
