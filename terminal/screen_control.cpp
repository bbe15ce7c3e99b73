
#include <string>

#include "core/door_context.h"
#include "core/saturate.h"
#include "core/door_error.h"
#include "screen/console_device.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/display.h"
#include "terminal/display_errors.h"
#include "terminal/status_line.h"

void ClearScreen(int16_t& back) {
    const int16_t location = display_loc::kClearScreen;
    try {
        door.cursorRow = 1;
        door.cursorColumn = 1;

        // Backgrounds are 0-7: a bright or blinking number keeps its colour bits.
        if (back >= 8 && back <= 15) {
            back = static_cast<int16_t>(back - 8);
        } else if (back >= 16 && back <= 23) {
            back = static_cast<int16_t>(back - 16);
        } else if (back >= 24 && back <= 31) {
            back = static_cast<int16_t>(back - 24);
        } else if (back >= 32) {
            back = 0;
        }

        // Clearing leaves the cursor where it was on many terminals (xterm,
        // PuTTY); the door's tracked cursor is at the top left, so the
        // terminal's goes there too.
        const std::string s = AnsiColour(15, back) + "\x1b[2J\x1b[H";
        if (door.localMode == 0) ComSend(door.ansiDetected != 0 ? s : std::string("\f"));
        pc::SetCursor(1, 1);
        pc::ConsoleWrite(s + "\r\n");
        StatusLine();
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}

void ClearScreen(int back) {
    int16_t b = SaturateToInt16(back);
    ClearScreen(b);
}

void NewLines(int count) {
    const int16_t location = display_loc::kNewLines;
    try {
        if (count < 1) return;
        for (int i = 0; i < count; ++i) {
            if (door.localMode == 0) ComSend("\r\n");
            // The print area is rows 1-23, so only the door's region scrolls.
            pc::Teletype('\r');
            pc::Teletype('\n');
            int row = door.cursorRow + 1;
            if (row > 23) {
                if (door.localMode == 0) ComSend("\r\n");
                row = 23;
            }
            door.cursorRow = static_cast<int16_t>(row);
        }
        door.cursorColumn = 1;
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}
