// Every way out: DoorExit (goodbye, write-back, line released) and
// ErrorReport (local error screen, JAMBEX.ERR, no write-back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

[[noreturn]] void DoorExit(std::string_view exitMode);
[[noreturn]] void ErrorReport(int16_t location, int16_t code);
// The write-back of the drop file by its type, as DoorExit does it.
void WriteDropFileBack();
// The text of an error code ("Undefined error" for codes not in the table).
std::string ErrorMessage(int16_t code);

// The core module's handler: clears the local screen, then ErrorReport.
[[noreturn]] void CoreErrorHandler(int16_t code, int16_t location);
