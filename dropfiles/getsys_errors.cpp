#include "dropfiles/readers.h"

#include "framework/shutdown.h"

void GetSysErrorHandler(int16_t code, int16_t location) { ErrorReport(location, code); }
