// Every way out: DoorExit (goodbye, write-back, line released) and
// ErrorReport (local error screen, JAMBEX.ERR, no write-back).
#pragma once

#include <string_view>

#include "terminal/error_report.h"  // ErrorReport and ErrorMessage: the other way out
[[noreturn]] void DoorExit(std::string_view exitMode);
// The write-back of the drop file by its type, as DoorExit does it.
void WriteDropFileBack();
// Whether DoorExit wrote the drop file back. A call that ended without
// (a failed write-back, or an error exit, which writes nothing back) leaves
// the board the drop file as it was, whatever the call decided.
bool DropFileWrittenBack();

