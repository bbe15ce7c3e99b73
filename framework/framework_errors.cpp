#include "framework/framework_errors.h"

#include "terminal/error_report.h"
#include "terminal/local_notice.h"

void FrameworkErrorHandler(int16_t code, int16_t location) {
    LocalClear();
    ErrorReport(location, code);
}
