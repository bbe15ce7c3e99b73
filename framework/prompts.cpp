// The two standard pauses, on row 23 just above the sysop's status lines so
// that a paged display can reuse the screen.
#include "framework/prompts.h"

#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/framework_errors.h"
#include "framework/key_input.h"
#include "framework/shutdown.h"
#include "framework/watch_status.h"
#include "terminal/clreol.h"
#include "terminal/display.h"
#include "terminal/screen_control.h"

namespace {

constexpr int kPromptRow = 23;

// Both pauses run through here; the answer stays in door.inputText for the code that asked, and is
// empty after Enter.
void Pause(std::string_view ansiText, std::string_view plainText, int16_t location) {
    try {
        const ActivityScope activity("prompt");
        if (door.cursorRow == kPromptRow) {
            NewLines(1);
        } else {
            ClearToEol(kPromptRow, 1, 0);
        }
        const int16_t keptRow = door.cursorRow;
        const int16_t keptColumn = door.cursorColumn;
        if (door.ansiDetected == -1) {
            ShowText(ansiText, 12, 0, 0, 0, kPromptRow, 1, 0, 1, 0, 1);
        } else {
            // Without ANSI the prompt is not placed on row 23 but follows the text already shown,
            // on a line of its own.
            if (door.cursorRow < kPromptRow) NewLines(1);
            ShowText(plainText, 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
        }
        // Complete() uses this flag up and resets it; without it, the answer would add a line
        // break below the prompt.
        door.suppressInputNewline = 1;
        // Limit 1 with autoReturn 1 ends the input at the first typed character, without Enter;
        // time-out 0 means no limit of its own.
        GetInput(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);
        if (door.ansiDetected == -1) {
            ClearToEol(kPromptRow, 1, 0);
            door.cursorRow = keptRow;
            door.cursorColumn = keptColumn;
        }
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}

}  // namespace

void PressEnter() {
    Pause(" Press [%}ENTER}] To Continue ",
          std::string(27, ' ') + " Press [ENTER] To Continue ", 6300);
}

void EnterOrExit() {
    // The plain text has 40 characters, so 20 blanks centre it on 80 columns.
    Pause(" Press [%}ENTER}] To Continue Or [%}E}] To Exit ",
          std::string(20, ' ') + "Press [ENTER] To Continue Or [E] To Exit", 6310);
}
