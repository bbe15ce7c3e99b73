/*
 * Clears the local screen, then ends the run through ErrorReport, which takes location before
 * code.
 */
#include "framework/framework_errors.h"

#include "terminal/error_report.h"
#include "terminal/local_notice.h"

void FrameworkErrorHandler(int16_t code, int16_t location, const std::string& trace) {
    LocalClear();
    if (trace.empty()) ErrorReport(location, code);
    ErrorReport(location, code, trace);
}
