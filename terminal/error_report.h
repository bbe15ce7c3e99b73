// The error exit: local error screen, JAMBEX.ERR, no write-back, then the
// end of the program. It sits on the screen's floor because every module
// from the output procedures up ends through it on a failed step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

[[noreturn]] void ErrorReport(int16_t location, int16_t code);
// The end of a refused or failed call: the configuration file and the line
// closed, nothing written back, the program ended.
[[noreturn]] void EndWithoutWriteBack();
// Only the error-log line, for a failure the door goes on after (one that
// must not cost the caller the call): nothing shown, nothing ended.
void NoteError(int16_t location, int16_t code);
// One line in JAMBEX.ERR about something the sysop should know that did not
// end the door; a log that cannot be written is passed over.
void ErrorLogNote(std::string_view text);

// The text of an error code ("Undefined error" for codes not in the table).
std::string ErrorMessage(int16_t code);
