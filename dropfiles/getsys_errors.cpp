#include "dropfiles/readers.h"

#include "framework/door_context.h"
#include "framework/end_trace.h"
#include "framework/shutdown.h"

void GetSysErrorHandler(int16_t code, int16_t location) {
    TraceEnd("Error reading System File!! Drop file " + Quoted(door.dropFilePath) + " or its companions: " +
             ErrorMessage(code));
    ErrorReport(location, code);
}
