#include "dropfiles/putsys_errors.h"

#include "terminal/error_report.h"

void PutSysErrorHandler(int16_t code, int16_t location) { ErrorReport(location, code); }
