/*
 * Turns a failed step's error code and location number into an ending of the door. Both
 * ErrorReport forms meet in Report, which writes the trace, notes the ending, shows the local
 * error screen, adds the log lines and hands over to EndWithoutWriteBack, which closes the
 * configuration file and the line and ends the program. The text functions join a fixed table with
 * the fault being handled, read through FaultInHand, so they find a file or reason only while that
 * fault is in hand. NoteError and ErrorLogNote just add a log line and return.
 */
#include "terminal/error_report.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/door_error.h"
#include "core/text_rules.h"
#include "os/config_file.h"
#include "os/end_trace.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/delay.h"
#include "terminal/local_notice.h"
#include "terminal/screen_cells.h"

namespace {

struct ErrorText {
    int16_t code;
    const char* text;
};

// The numbers have gaps, so the code is matched by search and never used as an index; 8, for
// instance, has no entry and reads "Undefined error".
constexpr ErrorText kErrorTexts[] = {
    {1, "NEXT without FOR"},     {2, "Syntax Error"},
    {3, "RETURN without GOSUB"}, {4, "Out of DATA"},
    {5, "Illegal Function Call"}, {6, "Overflow"},
    {7, "Out of Memory"},        {9, "Subscript out of range"},
    {10, "Duplicate Definition"}, {11, "Division by Zero"},
    {13, "Type Mismatch"},       {14, "Out of String Space"},
    {24, "Device Timeout"},      {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},  {30, "WEND without WHILE"},
    {50, "FIELD overflow"},      {52, "Bad File Number"},
    {53, "File not found"},      {54, "Bad File Mode"},
    {55, "File already OPEN"},   {57, "Device I/O Error"},
    {58, "File Already Exists"}, {61, "Disk Full"},
    {62, "Input Past End"},      {63, "Bad record number"},
    {64, "Bad file name"},       {68, "Device unavailable"},
    {70, "Permission denied"},   {75, "Path/File access error"},
    {76, "Path not found"},
};

// PrintedNumber brings its own sign position and trailing blank, so "in Line" needs no space after
// it.
std::string ReportText(int16_t location, int16_t code) {
    return "ERROR # " + text::PrintedNumber(code) + " in Line" + text::PrintedNumber(location);
}

void ShowErrorScreen(const std::string& message) {
    // Comes first because the local display may still be off, and the notice must be seen
    // regardless.
    LocalDisplayOn();
    LocalClear();
    LocalBell();
    LocalErrorBanner();
    pc::SetCursor(20, 20);
    uint8_t attr = 0;
    // 28 is 16 + 12: the 16 becomes the blink bit and 12 the colour, giving 0x8C on black; 15
    // below packs to 0x0F, without blink.
    PackAttr(28, 0, attr);
    LocalPrint(message, attr);
    PackAttr(15, 0, attr);
    LocalPrint("  Aborting.......", attr);
    LocalNewLine();
    DelayOrLocalKey(2);
}

}  // namespace

std::string ErrorMessage(int16_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    return "Undefined error";
}

namespace {

// The code's text, and the system's words when the fault in hand has them.
std::string Why(int16_t code, const std::optional<DoorFault>& fault) {
    // A reason equal to the table text is left out, so code 70 with the reason "Permission denied"
    // says it once.
    std::string why = ErrorMessage(code);
    if (fault && !fault->reason.empty() && fault->reason != why) why += " (" + fault->reason + ")";
    return why;
}

// The last resort: whatever fails in here must not keep the door from
// ending, and is not reported a second time. The trace goes first, so a
// door killed during the pause has left it.
[[noreturn]] void Report(int16_t location, int16_t code, const std::string& trace) {
    const std::optional<DoorFault> fault = FaultInHand();
    // A fault already marked as traced gets no second trace, even when the caller passes one.
    if (!trace.empty() && !(fault && fault->traced)) TraceEnd(trace);
    NoteCallEnding("error " + std::to_string(code) + " in Line " + std::to_string(location) + " (" +
                   ErrorMessage(code) + "), nothing written back");
    try {
        ShowErrorScreen(ErrorMessage(code));
    } catch (const DoorFault&) {
        // the log line below still records the error
    }
    SyslogEnd("ERROR # " + std::to_string(code) + " in Line " + std::to_string(location) + ": " +
              ErrorMessage(code));
    AppendErrorLog(ReportText(location, code));
    EndWithoutWriteBack();
}

}  // namespace

void EndWithoutWriteBack() {
    CloseConfigFile();
    try {
        if (ComIsOpen()) {
            // The carrier event is disarmed while the line is still open, before the close.
            DisarmCarrierEvent();
            ComClose();
        }
    } catch (const DoorFault&) {
        // the process ends next, which releases the line anyway
    }
    EndProgram();
}

std::string FailureReason(int16_t code) { return Why(code, FaultInHand()); }

bool FaultNamesAFile() {
    const std::optional<DoorFault> fault = FaultInHand();
    return fault && !fault->file.empty();
}

// With neither a fault's file nor a fallback, the quotes and colon go too, leaving only the
// reason.
std::string FaultText(int16_t code, const std::string& fallbackFile) {
    const std::optional<DoorFault> fault = FaultInHand();
    const std::string& file = fault && !fault->file.empty() ? fault->file : fallbackFile;
    return (file.empty() ? std::string() : QuotedPath(file) + ": ") + Why(code, fault);
}

void ErrorReport(int16_t location, int16_t code) {
    std::string trace;
    const std::optional<DoorFault> fault = FaultInHand();
    // A fault at a file names it; one at none still has the system's words.
    if (fault && (!fault->file.empty() || !fault->reason.empty()))
        trace = "Error " + std::to_string(code) + " in Line " + std::to_string(location) + ": " + FaultText(code);
    Report(location, code, trace);
}

// The caller's trace is used as given; an empty one means no trace line, and none is built from
// the fault.
void ErrorReport(int16_t location, int16_t code, const std::string& trace) { Report(location, code, trace); }

void NoteError(int16_t location, int16_t code) { AppendErrorLog(ReportText(location, code)); }

void ErrorLogNote(std::string_view text) { AppendErrorLog("NOTE " + std::string(text)); }
