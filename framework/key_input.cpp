// GetInput: the door's one wait for the caller. Every pass supervises the
// call (time, inactivity, status refresh, carrier), takes one byte from the
// line and one key from the local keyboard, edits the line with backspace and
// word wrap, and serves the sysop's keys. Between passes it blocks in poll()
// until input arrives or the next wall-clock second begins, so every check
// still runs each second while a waiting door uses no CPU.
#include "framework/key_input.h"

#include <chrono>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/caller_keys.h"
#include "framework/framework_errors.h"
#include "framework/shutdown.h"
#include "framework/supervision.h"
#include "framework/sysop_keys.h"
#include "os/clock.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/display.h"
#include "terminal/screen_cells.h"
#include "terminal/screen_control.h"
#include "terminal/status_line.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int kStatusRefreshSeconds = 30;

unsigned char FirstByte(const std::string& key) {
    return key.empty() ? 0 : static_cast<unsigned char>(key[0]);
}

// Seconds from `from` to `to`, both seconds of the day, across midnight too.
int32_t SecondsSince(int32_t from, int32_t to) {
    int32_t d = to - from;
    if (d < 0) d += kSecondsPerDay;
    return d;
}

// The start of the next wall-clock second (a little after, so the pass that
// follows reads the new second), or one second on a fake clock, whose waits
// advance it to the deadline.
pc::MonoTime NextPassDeadline() {
    using namespace std::chrono;
    pc::Clock& clock = pc::CurrentClock();
    const pc::MonoTime now = clock.Monotonic();
    if (clock.IsFake()) return now + seconds(1);
    const auto intoSecond =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()) % seconds(1);
    return now + (seconds(1) - intoSecond) + milliseconds(2);
}

// Lines already broken off by word wrap; their text stays part of the result.
struct WrapLines {
    std::vector<std::string> lines;
    size_t total = 0;

    void Recount() {
        total = 0;
        for (const auto& l : lines) total += l.size();
    }
};

// With echo off nothing typed was shown, so there is nothing to erase: the
// cell before the cursor is the prompt's own.
void Backspace(WrapLines& wraps, int16_t typingColumn, bool echoed) {
    std::string& line = door.inputText;
    if (!line.empty() && !echoed) {
        line.pop_back();
    } else if (!line.empty()) {
        if (door.cursorColumn > 1) {
            --door.cursorColumn;
        } else if (door.cursorRow > 1) {
            door.cursorColumn = 80;
            --door.cursorRow;
        }
        int row = 0;
        int col = 0;
        LocalBackspace(row, col);
        if (door.localMode == 0) ComSend("\b \b");
        line.pop_back();
        pc::SetCursor(door.cursorRow, door.cursorColumn);
    }
    if (line.empty() && !wraps.lines.empty()) {
        line = wraps.lines.back();
        const auto length = static_cast<int16_t>(line.size());
        door.cursorColumn = wraps.lines.size() == 1 ? static_cast<int16_t>(length + typingColumn)
                                                    : static_cast<int16_t>(length + 1);
        door.cursorRow = static_cast<int16_t>(door.cursorRow - 1);
        ShowText(std::string_view{}, 15, 0, 0, 0, door.cursorRow, door.cursorColumn, 0, 0, 0, 0);
        wraps.lines.pop_back();
        wraps.Recount();
    }
}

// Moves the part after the line's last blank to a new screen line.
void WordWrap(WrapLines& wraps, int echoFore, int echoBack) {
    std::string& line = door.inputText;
    const size_t blank = line.rfind(' ');
    if (door.cursorColumn < 80 || blank == std::string::npos) return;
    std::string rest = line.substr(blank + 1);
    wraps.lines.push_back(line.substr(0, blank + 1));
    wraps.total += blank + 1;
    door.cursorColumn = static_cast<int16_t>(door.cursorColumn - static_cast<int16_t>(rest.size()));
    ShowText(std::string(rest.size(), ' '), echoFore, echoBack, 0, 0, 0, 0, 1, 0, 0, 0);
    ShowText(std::string_view{rest}, echoFore, echoBack, 0, 0, 0, 0, 0, 0, 0, 0);
    line = std::move(rest);
}

void Complete(const WrapLines& wraps) {
    if (door.suppressInputNewline == 1) {
        door.suppressInputNewline = 0;
    } else {
        NewLines(1);
    }
    std::string whole;
    for (const auto& l : wraps.lines) whole += l;
    whole += door.inputText;
    door.inputText = std::move(whole);
}

}  // namespace

void GetInput(int16_t maxLength, int32_t timeout, int echoFore, int echoBack, int autoReturn,
              const std::string& prompt, int promptFore, int promptBack, int promptRow,
              int promptCol, int echo) {
    int16_t location = 6100;
    try {
        pc::SetCursorVisible(true);
        door.inputText.clear();
        const int32_t startTime = SecondsNow();
        door.lastKeyTime = startTime;
        ShowText(std::string_view{prompt}, promptFore, promptBack, 0, 0, promptRow, promptCol, 0,
                 0, 0, 1);
        // Typing starts after the prompt; backspacing into the first wrapped
        // line comes back to this column plus its length.
        const int16_t typingColumn = door.cursorColumn;

        const int64_t timeoutSeconds = timeout < 0 ? -int64_t{timeout} : int64_t{timeout};
        const size_t limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
        WrapLines wraps;
        bool refreshedThisSecond = false;

        for (;;) {
            location = 6101;
            CheckTime(door.lastKeyTime);

            location = 6102;
            const int32_t now = SecondsNow();
            if (now % kStatusRefreshSeconds == 0) {
                if (!refreshedThisSecond) {
                    StatusLine();
                    refreshedThisSecond = true;
                }
            } else {
                refreshedThisSecond = false;
            }

            location = 6103;
            std::string remote;
            // A board ends a local call with SIGHUP/SIGTERM too; with no line
            // open, nothing else would notice it before the inactivity limit.
            if (door.localMode != 0 && pc::HangupSignalled()) CheckCarrier();
            if (door.localMode == 0) {
                if (ComCarrierLost() != 0) CheckCarrier();
                const int16_t byte = ReadCallerKey();
                if (byte != 0) remote.assign(1, static_cast<char>(byte));
                door.lastKeyCode = static_cast<int16_t>(byte & 0xFF);
            }

            location = 6104;
            const std::string local = pc::ReadLocalKey();
            const bool tookInput = !remote.empty() || !local.empty();

            location = 6105;
            if (remote == "\b" || local == "\b") {
                Backspace(wraps, typingColumn, echo == 1);
            } else if (remote == "\r" || local == "\r") {
                Complete(wraps);
                return;
            } else if (FirstByte(remote) >= 32 || FirstByte(local) >= 32) {
                location = 6106;
                if (FirstByte(remote) < 128 && FirstByte(local) < 128) {
                    door.lastKeyTime = SecondsNow();
                    if (limit > 0 && door.inputText.size() + wraps.total >= limit &&
                        autoReturn == 0) {
                        ShowText(std::string_view{}, 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
                    } else {
                        const std::string& taken = FirstByte(local) >= 32 ? local : remote;
                        if (echo == 1) {
                            ShowText(std::string_view{taken}, echoFore, echoBack, 0, 0, 0, 0, 0, 0,
                                     0, 0);
                        }
                        door.inputText += taken;
                        WordWrap(wraps, echoFore, echoBack);
                        if (limit > 0 && door.inputText.size() + wraps.total >= limit &&
                            autoReturn == 1) {
                            Complete(wraps);
                            return;
                        }
                    }
                }
            }

            location = 6107;
            if (!local.empty()) {
                door.lastKeyTime = SecondsNow();
                door.lastKeyCode = KeyCode(local);
                if (SysopKey(door.lastKeyCode)) return;
            }

            location = 6108;
            if (timeoutSeconds != 0 && SecondsSince(startTime, SecondsNow()) > timeoutSeconds) {
                door.inputText = "-1";
                return;
            }

            // A pass that took something runs the next one at once; otherwise
            // sleep until input arrives or the next second begins.
            location = 6109;
            if (!tookInput) pc::WaitForInput(NextPassDeadline());
        }
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}
