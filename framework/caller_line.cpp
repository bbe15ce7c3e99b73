/*
 * Opens or resets the caller's line, then ends the door with a message on screen when the FOSSIL
 * path is chosen but its status lacks the expected signature.
 */
#include "framework/caller_line.h"

#include <cstdint>
#include <string_view>

#include "core/door_context.h"
#include "framework/shutdown.h"
#include "os/end_trace.h"
#include "serial/com_port.h"
#include "terminal/delay.h"
#include "terminal/display.h"
#include "terminal/screen_control.h"

namespace {

void RefuseMissingDriver() {
    if (door.fossilMode == 1 && door.fossilStatus != kFossilSignature) {
        ClearScreen(0);
        ShowText(std::string_view("Fossil Driver Not Initialized!"), 12, 0, 1, 0, 10, 0, 1, 1, 0, 0);
        NoteCallEnding("FOSSIL driver not initialized");
        TraceEnd("Fossil Driver Not Initialized! (FD: standard input and output are not a usable caller's line)");
        Delay(5);
        DoorExit("Y");
    }
}

}  // namespace

void OpenCallerLine() {
    // Bound to the field itself: with fossilMode 1 it is fossilStatus, which RefuseMissingDriver
    // tests after the open; in other modes it is irq, which that test ignores.
    int16_t& word = door.fossilMode == 1 ? door.fossilStatus : door.irq;
    ComOpen(door.comPort, word, 8, 0, 0, 3, door.fossilMode);
    RefuseMissingDriver();
}

void ResetCallerLine() {
    int16_t& word = door.fossilMode == 1 ? door.fossilStatus : door.irq;
    ComReset(word, door.fossilMode);
    RefuseMissingDriver();
}
