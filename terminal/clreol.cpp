#include "terminal/clreol.h"

#include <string>
#include <string_view>

#include "core/door_context.h"
#include "core/door_error.h"
#include "screen/console_device.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/display.h"
#include "terminal/display_errors.h"

void ClearToEol(int row, int col, int back) {
    const int16_t location = display_loc::kClearToEol;
    try {
        if (row < 1 || row > 23 || col < 1 || col > 80) return;
        const std::string e = AnsiColour(15, back) + "\x1b[0K";
        pc::SetCursor(row, col);
        // No line end after it: on row 23 that would scroll the sysop's
        // copy one line away from what the caller sees.
        pc::ConsoleWrite(e);
        if (door.localMode == 0) {
            ShowText(std::string_view{}, 0, 0, 0, 0, row, col, 0, 0, 0, 0);
            // Sent whatever the terminal type: callers have always had it.
            ComSend(e);
        }
        ShowText(std::string_view{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        pc::SetCursor(door.cursorRow, door.cursorColumn);
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}
