/*
 * Swaps the arguments on the way, since ErrorReport takes the location before the code.
 */
#include "terminal/display_errors.h"

#include "terminal/error_report.h"

void DisplayErrorHandler(int16_t code, int16_t location) { ErrorReport(location, code); }
