#include "dropfiles/readers.h"

#include "terminal/error_report.h"

void GetSysErrorHandler(int16_t code, int16_t location) { ErrorReport(location, code); }
