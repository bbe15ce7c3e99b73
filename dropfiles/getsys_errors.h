// The readers' module handler: the trace of the drop file that failed, then
// ErrorReport with the step's location number.
#pragma once

#include <cstdint>

[[noreturn]] void GetSysErrorHandler(int16_t code, int16_t location);
