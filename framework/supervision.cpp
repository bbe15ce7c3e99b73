#include "framework/supervision.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "core/door_context.h"
#include "os/end_trace.h"
#include "core/door_error.h"
#include "core/text_rules.h"
#include "framework/any_key_pause.h"
#include "framework/caller_line.h"
#include "framework/framework_errors.h"
#include "framework/shutdown.h"
#include "os/clock.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/delay.h"
#include "terminal/display.h"
#include "terminal/status_line.h"
#include "terminal/local_notice.h"
#include "terminal/screen_control.h"

namespace {

constexpr int16_t kLocTimeout = 2400;
constexpr int16_t kLocLineReset = 2401;
constexpr int16_t kLocExpired = 2402;
constexpr int16_t kLocCarrier = 2403;

constexpr int32_t kSecondsPerDay = 86400;
constexpr int16_t kDefaultTimeout = 300;

constexpr int32_t kStatusRefreshSeconds = 30;

bool InResetWindow(int32_t idle) {
    return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
}

// "Keyboard Timeout After 5.0 Minutes . . ." for 300 seconds.
std::string TimeoutText(int16_t seconds) {
    int hundredths = (seconds % 60) * 100 / 60;
    std::string fraction = hundredths == 0 ? "0"
                           : hundredths < 10 ? "0" + std::to_string(hundredths)
                                             : std::to_string(hundredths);
    int minutes = seconds / 60;
    std::string number = text::SignBlank(minutes);
    return "Keyboard Timeout After" + number + "." + fraction + " Minutes . . .";
}

// Resets the line while the caller is idle; the event is off meanwhile so
// the reset itself cannot look like a hang-up. The line is not closed: that
// would put it back in the mode it was found in (signal keys and all) for
// the length of the pause.
void ResetLine() {
    DisarmCarrierEvent();
    Delay(2);
    ResetCallerLine();
    if (ComCarrierLost() == 0) {
        ArmCarrierEvent();
        door.localMode = 0;
    } else {
        CheckCarrier();
    }
}

}  // namespace

void CheckTime(int32_t& lastKeyTime) {
    int16_t location = kLocTimeout;
    try {
        if (lastKeyTime < 1) lastKeyTime = SecondsNow();
        int32_t idle = SecondsNow() - lastKeyTime;
        if (idle < 0) idle += kSecondsPerDay;
        if (door.keyTimeoutSeconds < 60) door.keyTimeoutSeconds = kDefaultTimeout;

        if (idle > door.keyTimeoutSeconds) {
            NewLines(2);
            ShowText(TimeoutText(door.keyTimeoutSeconds), 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
            Delay(3);
            NoteCallEnding("keyboard inactive");
            DoorExit("Y");
        }
        if (door.minutesLeft >= 2) {
            pc::SetCursor(door.cursorRow, door.cursorColumn);
            bool lineInUse = door.connectSpeed != "LOCAL" || door.localMode == 0;
            if (InResetWindow(idle) && lineInUse) {
                location = kLocLineReset;
                ResetLine();
            }
            return;
        }
        location = kLocExpired;
        NewLines(1);
        ShowText(std::string_view("Sorry, But Your Time Has Expired!"), 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
        // The notice is the caller's last sight of the door before the board
        // clears the screen.
        AnyKeyPause(door.closingPause, false);
        NoteCallEnding("time expired");
        DoorExit("Y");
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}

StatusRefresh StatusRefreshFromNow() {
    const int32_t now = SecondsNow();
    return {now == 0 ? kSecondsPerDay - 1 : now - 1};
}

void RefreshStatusOnTime(StatusRefresh& refresh) {
    const int32_t now = SecondsNow();
    int32_t elapsed = now - refresh.lastPassSecond;
    if (elapsed < 0) elapsed += kSecondsPerDay;
    // The latest mark is now % 30 seconds back; it is new when the pass
    // before came earlier than that.
    if (elapsed > 0 && now % kStatusRefreshSeconds < elapsed) StatusLine();
    refresh.lastPassSecond = now;
}

pc::MonoTime NextPassDeadline() {
    using namespace std::chrono;
    pc::Clock& clock = pc::CurrentClock();
    const pc::MonoTime now = clock.Monotonic();
    if (clock.IsFake()) return now + seconds(1);
    const auto intoSecond = duration_cast<microseconds>(system_clock::now().time_since_epoch()) % seconds(1);
    return now + (seconds(1) - intoSecond) + milliseconds(2);
}

void CheckCarrier() {
    int16_t location = kLocCarrier;
    try {
        if (door.localDisplay == -1) {
            ClearScreen(0);
            LocalPrintAt(10, 20, "Carrier Lost ...", 12);
            LocalPrint(" Loading ", 11);
            LocalPrint(door.bbsName, 11);
            LocalNewLine();
        }
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
    NoteCallEnding("carrier lost");
    DoorExit("N");
}
