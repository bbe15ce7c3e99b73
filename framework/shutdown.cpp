/*
 * Ends the run in fixed steps: the configuration file is closed, the caller may get a goodbye, the
 * drop file is written back, and the line is released last because the goodbye still needs it.
 * DoorExit drives these steps and notes the current one in a location number, which a DoorFault
 * carries to the framework's error handler.
 */
#include "framework/shutdown.h"

#include <cstdint>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/text_rules.h"
#include "dropfiles/formats.h"
#include "framework/command_line.h"
#include "framework/framework_errors.h"
#include "framework/framework_state.h"
#include "framework/startup.h"
#include "os/config_file.h"
#include "os/end_trace.h"
#include "serial/com_port.h"
#include "terminal/delay.h"
#include "terminal/display.h"
#include "terminal/local_notice.h"
#include "terminal/screen_control.h"

namespace {

constexpr int16_t kLocFiles = 2300;
constexpr int16_t kLocGoodbye = 2301;
constexpr int16_t kLocWriteBack = 2302;
constexpr int16_t kLocLineClose = 2303;

constexpr uint8_t kPlain = 0x07;
constexpr size_t kMeasureWidth = 78;

// Indent that centres the measure text on 80 columns; a half goes to the even
// neighbour (a measure of 25 gives 28, of 27 gives 26).
size_t MeasureIndent(std::string measure) {
    // The cap keeps the unsigned subtraction below from wrapping; 78 characters leave room 2 and
    // an indent of 1.
    if (measure.size() > kMeasureWidth) measure.resize(kMeasureWidth);
    size_t room = 80 - measure.size();
    size_t half = room / 2;
    if (room % 2 != 0 && half % 2 != 0) ++half;
    return half;
}

void Goodbye() {
    bool ansi = door.ansiDetected == -1;
    NewLines(1);
    std::string thanks = "Thank You For Using ^" + door.programName + "^";
    if (ansi) {
        ShowText(thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
    } else {
        // The measure text leaves out the two ^ signs. A five-letter program name measures 25 and
        // is indented by 28; counting the signs would give 27 and an indent of 26.
        std::string indented =
            std::string(MeasureIndent("Thank YOU FOR USING " + door.programName), ' ') + thanks;
        ShowText(indented, 14, 0, 0, 0, 0, 0, 1, 0, 0, 1);
    }
    NewLines(1);
    std::string bbs = text::Trim(door.bbsName);
    std::string reload = "Please wait while |" + bbs + "| reloads.";
    if (ansi) {
        ShowText(reload, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
    } else {
        std::string indented =
            std::string(MeasureIndent("PLEASE WAIT WHILE " + bbs + " RELOADS."), ' ') + reload;
        ShowText(indented, 11, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    }
    ShowText(std::string_view(" "), 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void ErrorWritingScreen() {
    // The local display may be off, so it is turned on before the message is printed.
    LocalDisplayOn();
    LocalBell();
    LocalClear();
    LocalErrorBanner();
    LocalPrintAt(20, 20, "Error writing System File!!", kPlain);
    TraceEnd("Error writing System File!! No drop file was read to write back");
    Delay(4);
}

void WriteBack() {
    const dropfile::Format* format = dropfile::FormatOf(door.dropFileType);
    if (format == nullptr) return ErrorWritingScreen();
    WriteDropFile(*format);
}

// Another mode, such as the "N" of RefuseDosVersion, skips only the goodbye, not the write-back.
bool IsGoodbyeMode(std::string_view mode) { return mode == "Y" || mode == "y"; }

}  // namespace

void WriteDropFileBack() { WriteBack(); }

bool DropFileWrittenBack() { return Framework().dropFileWrittenBack; }

// A carrier loss during the goodbye runs DoorExit again from inside ComSend;
// that inner run writes back and ends the program, and the outer one never
// resumes because the end unwinds through it.
void DoorExit(std::string_view exitMode) {
    int16_t location = kLocFiles;
    try {
        CloseConfigFile();
        // This tests the command-line switch, not door.localMode. A local call reported by a drop
        // file still takes the other branch, since it has a drop file to write back.
        if (DoorCommandLine().local) {
            LocalNewLine();
            LocalPrint("Returning you to DOS", kPlain);
            LocalNewLine();
        } else {
            if (IsGoodbyeMode(exitMode)) {
                location = kLocGoodbye;
                Goodbye();
            }
            location = kLocWriteBack;
            WriteBack();
            Framework().dropFileWrittenBack = true;
        }
        location = kLocLineClose;
        // DoorExit can run before the line was ever opened, as when the DOS version is refused.
        if (door.localMode == 0 && ComIsOpen()) {
            // Disarmed first, so that closing the line cannot count as a carrier loss and start
            // DoorExit again.
            DisarmCarrierEvent();
            ComClose();
        }
    } catch (const DoorFault& f) {
        // This does not return, so a fault in the goodbye also skips the write-back, and
        // dropFileWrittenBack stays false.
        FrameworkErrorHandler(f.code, location);
    }
    CloseConfigFile();
    EndProgram();
}
