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

unsigned char FirstByte(const std::string& key) {
    return key.empty() ? 0 : static_cast<unsigned char>(key[0]);
}

// Seconds from `from` to `to`, both seconds of the day, across midnight too.
int32_t SecondsSince(int32_t from, int32_t to) {
    int32_t d = to - from;
    if (d < 0) d += kSecondsPerDay;
    return d;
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

// One call of GetInput: its settings and what it keeps between passes.
struct InputCall {
    size_t limit = 0;            // 0: no length limit
    int64_t timeoutSeconds = 0;  // 0: none
    int32_t startTime = 0;
    int echoFore = 0, echoBack = 0;
    int autoReturn = 0;  // 1: the input ends at the limit; 0: a bell refuses more
    bool echo = false;
    // Typing starts after the prompt; backspacing into the first wrapped
    // line comes back to this column plus its length.
    int16_t typingColumn = 1;
    WrapLines wraps;
    StatusRefresh refresh{};
    int16_t location = 6100;
};

// What one pass took: a byte from the caller's line and a key from the
// local keyboard, each empty when none came.
struct PassKeys {
    std::string remote;
    std::string local;
    bool Any() const { return !remote.empty() || !local.empty(); }
};

// Steps 1 and 2 of a pass: the time and inactivity check, the status refresh.
void Supervise(InputCall& in) {
    in.location = 6101;
    CheckTime(door.lastKeyTime);
    in.location = 6102;
    RefreshStatusOnTime(in.refresh);
}

// Steps 3 and 4: the carrier, then one byte from the line and one key from
// the keyboard.
PassKeys TakeKeys(InputCall& in) {
    PassKeys keys;
    in.location = 6103;
    // A board ends a local call with SIGHUP/SIGTERM too; with no line
    // open, nothing else would notice it before the inactivity limit.
    if (door.localMode != 0 && pc::HangupSignalled()) CheckCarrier();
    if (door.localMode == 0) {
        if (ComCarrierLost() != 0) CheckCarrier();
        const int16_t byte = ReadCallerKey();
        if (byte != 0) keys.remote.assign(1, static_cast<char>(byte));
        door.lastKeyCode = static_cast<int16_t>(byte & 0xFF);
    }
    in.location = 6104;
    keys.local = pc::ReadLocalKey();
    return keys;
}

bool AtLimit(const InputCall& in) { return in.limit > 0 && door.inputText.size() + in.wraps.total >= in.limit; }

// Step 7: a printable key below 128 is typed (the sysop's before the
// caller's); true when it completes the input.
bool Type(InputCall& in, const PassKeys& keys) {
    in.location = 6106;
    if (FirstByte(keys.remote) >= 128 || FirstByte(keys.local) >= 128) return false;
    door.lastKeyTime = SecondsNow();
    if (AtLimit(in) && in.autoReturn == 0) {
        ShowText(std::string_view{}, 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);  // refused with a bell
        return false;
    }
    const std::string& taken = FirstByte(keys.local) >= 32 ? keys.local : keys.remote;
    if (in.echo) ShowText(std::string_view{taken}, in.echoFore, in.echoBack, 0, 0, 0, 0, 0, 0, 0, 0);
    door.inputText += taken;
    WordWrap(in.wraps, in.echoFore, in.echoBack);
    return AtLimit(in) && in.autoReturn == 1;
}

// Steps 5 to 7: backspace, Enter or a typed character; true when the input
// is complete (the result is then in inputText).
bool Edit(InputCall& in, const PassKeys& keys) {
    in.location = 6105;
    if (keys.remote == "\b" || keys.local == "\b") {
        Backspace(in.wraps, in.typingColumn, in.echo);
        return false;
    }
    bool complete = keys.remote == "\r" || keys.local == "\r";
    if (!complete && (FirstByte(keys.remote) >= 32 || FirstByte(keys.local) >= 32)) complete = Type(in, keys);
    if (complete) Complete(in.wraps);
    return complete;
}

// Step 8: a local key is activity and, when it is one, a sysop key; true
// when it ends the input (Esc in a chat).
bool ServeLocalKey(InputCall& in, const PassKeys& keys) {
    in.location = 6107;
    if (keys.local.empty()) return false;
    door.lastKeyTime = SecondsNow();
    door.lastKeyCode = KeyCode(keys.local);
    return SysopKey(door.lastKeyCode);
}

// Step 9: the input's own time-out gives "-1".
bool TimedOut(InputCall& in) {
    in.location = 6108;
    if (in.timeoutSeconds == 0 || SecondsSince(in.startTime, SecondsNow()) <= in.timeoutSeconds) return false;
    door.inputText = "-1";
    return true;
}

// Entry: the prompt, and the call's settings.
void Begin(InputCall& in, const std::string& prompt, int promptFore, int promptBack, int promptRow, int promptCol) {
    pc::SetCursorVisible(true);
    door.inputText.clear();
    in.startTime = SecondsNow();
    door.lastKeyTime = in.startTime;
    ShowText(std::string_view{prompt}, promptFore, promptBack, 0, 0, promptRow, promptCol, 0, 0, 0, 1);
    in.typingColumn = door.cursorColumn;
    in.refresh = StatusRefreshFromNow();
}

}  // namespace

void GetInput(int16_t maxLength, int32_t timeout, int echoFore, int echoBack, int autoReturn,
              const std::string& prompt, int promptFore, int promptBack, int promptRow,
              int promptCol, int echo) {
    InputCall in;
    in.limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
    in.timeoutSeconds = timeout < 0 ? -int64_t{timeout} : int64_t{timeout};
    in.echoFore = echoFore;
    in.echoBack = echoBack;
    in.autoReturn = autoReturn;
    in.echo = echo == 1;
    try {
        Begin(in, prompt, promptFore, promptBack, promptRow, promptCol);
        for (;;) {
            Supervise(in);
            const PassKeys keys = TakeKeys(in);
            if (Edit(in, keys)) return;
            if (ServeLocalKey(in, keys)) return;
            if (TimedOut(in)) return;
            // A pass that took something runs the next one at once; otherwise
            // sleep until input arrives or the next second begins.
            in.location = 6109;
            if (!keys.Any()) pc::WaitForInput(NextPassDeadline());
        }
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, in.location);
    }
}
