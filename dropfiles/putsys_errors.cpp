#include "dropfiles/writers.h"

#include "framework/shutdown.h"

void PutSysErrorHandler(int16_t code, int16_t location) { ErrorReport(location, code); }
