// The error exit: local error screen, JAMBEX.ERR, no write-back, then the
// end of the program. It sits on the screen's floor because every module
// from the output procedures up ends through it on a failed step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Before its own line the error log gets a trace of what was wrong: `trace`
// where the handler wrote one, else, when the fault being handled names a
// file or has the system's words, the file and the reason; none when the
// failing step wrote its own.
[[noreturn]] void ErrorReport(int16_t location, int16_t code);
[[noreturn]] void ErrorReport(int16_t location, int16_t code, const std::string& trace);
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
// The code's text with the system's words of the fault being handled, where
// it has them: "File not found (No such file or directory)".
std::string FailureReason(int16_t code);
// The file of the fault being handled (or fallbackFile), in quotes as
// configured, and FailureReason: "\"/bbs/DOOR.SYS\": Permission denied".
std::string FaultText(int16_t code, const std::string& fallbackFile = {});
// Whether the fault being handled names the file it was at.
bool FaultNamesAFile();

