// Every way out: DoorExit (goodbye, write-back, line released) and
// ErrorReport (local error screen, JAMBEX.ERR, no write-back).
#pragma once

#include <string_view>

#include "terminal/error_report.h"  // ErrorReport and ErrorMessage: the other way out
[[noreturn]] void DoorExit(std::string_view exitMode);
// The write-back of the drop file by its type, as DoorExit does it.
void WriteDropFileBack();
// Whether DoorExit's write-back began and failed: the board reads the drop
// file as it was, whatever the call decided.
bool DropFileWriteBackFailed();

