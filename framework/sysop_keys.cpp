// The sysop key table: what each key of the local keyboard does while the
// door waits for input.
#include "framework/sysop_keys.h"

#include "core/door_context.h"
#include "os/end_trace.h"
#include "core/drop_file_formats.h"
#include "core/door_error.h"
#include "framework/chat_shell.h"
#include "framework/framework_errors.h"
#include "framework/shutdown.h"
#include "framework/watch_status.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "terminal/status_line.h"

namespace {

constexpr uint8_t kBlackOnWhite = 0x70;

void ToggleSwitch(int16_t& value) {
    value = value == -1 ? int16_t{0} : int16_t{-1};
    door.helpLineShown = 0;
    SysopHelp();  // shows the help lines with the new state
}

void ToggleNextFlag(const char* flag) {
    if (IsRecordFormat(door.dropFileType)) {
        door.sysopNextFlag = door.sysopNextFlag == flag ? " " : flag;
    }
    if (door.localDisplay == -1) StatusLine();
}

// The local screen is kept while the display is off (the sysop's terminal
// shows a blank one), so turning it on shows the caller's rows as they are
// now, with the status lines drawn afresh.
void ToggleLocalDisplay() {
    if (door.localDisplay == 0) {
        door.localDisplay = -1;
        // Blank status rows first so nothing stale shows before StatusLine draws.
        pc::Fill(24, 1, 25, pc::kScreenCols, ' ', kBlackOnWhite);
        StatusLine();
    } else {
        door.localDisplay = 0;
    }
}

}  // namespace

int16_t KeyCode(std::string_view key) {
    const int first = key.size() > 0 ? static_cast<unsigned char>(key[0]) : 0;
    const int second = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
    return static_cast<int16_t>(first + 256 * second);
}

bool SysopKey(int16_t code) {
    int16_t location = 6150;
    try {
        switch (code) {
            case key::kUp:
                door.timeAdjust = static_cast<int16_t>(door.timeAdjust - 5);
                StatusLine();
                break;
            case key::kDown:
                door.timeAdjust = static_cast<int16_t>(door.timeAdjust + 5);
                StatusLine();
                break;
            case key::kLeft:
                --door.securityLevel;
                StatusLine();
                break;
            case key::kRight:
                ++door.securityLevel;
                StatusLine();
                break;
            case key::kEsc:
                if (door.chatActive == 1) {
                    door.inputText = "\x1b";
                    return true;
                }
                break;
            case key::kHome:
                SysopHelp();
                break;
            case key::kF3:
                ToggleSwitch(door.printerOn);
                break;
            case key::kF4:
                ToggleSwitch(door.pageBell);
                break;
            case key::kF5:
                location = 6151;
                // The shell needs the sysop's own terminal; a viewer's is
                // only a window on the door.
                if (pc::LastLocalKeyFromViewer()) {
                    ShellOnlyAtConsole();
                } else {
                    DosShell();
                }
                break;
            case key::kF7:
                ToggleSwitch(door.callerAlarm);
                break;
            case key::kF8:
                NoteCallEnding("dropped by the sysop (F8)");
                DoorExit("Y");
            case key::kF9:
                location = 6152;
                ToggleLocalDisplay();
                break;
            case key::kF10:
                location = 6153;
                if (door.chatActive == 0) SysopChat();
                break;
            case key::kAltX:
                ToggleNextFlag("X");
                break;
            case key::kAltN:
                ToggleNextFlag("N");
                break;
            default:
                break;
        }
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
    return false;
}
