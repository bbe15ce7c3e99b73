// Everything the screen floor keeps, in one object the floor owns, as a
// terminal emulator keeps its framebuffer beside its parser: the door's
// screen of cells, the console device's own state, and the sysop's terminal
// that shows them. Each module of the floor reads and writes only its part.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "os/clock.h"
#include "os/wait.h"
#include "screen/ansi_parser.h"
#include "screen/key_decoder.h"
#include "screen/screen_renderer.h"
#include "screen/terminal_caps.h"
#include "screen/video_screen.h"

namespace pc {

// The console device's colours, as a DOS ANSI driver keeps them.
struct ConsoleGraphics {
    uint8_t fore = 7;  // PC colour 0-7
    uint8_t back = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;

    uint8_t Attr() const {
        const uint8_t f = reverse ? back : fore;
        const uint8_t b = reverse ? fore : back;
        return static_cast<uint8_t>((blink ? 0x80 : 0) | (b << 4) | (bold ? 0x08 : 0) | f);
    }
};

// The console keeps its own attribute, as a DOS ANSI driver does: colours set
// through the BIOS-level calls in between do not change it, so a file's
// colour carries from one line to the next as it does on the caller's terminal.
struct ConsoleDeviceState {
    AnsiParser parser;
    ConsoleGraphics graphics;
    bool sgrSeen = false;  // in the write under way
    int savedRow = 1;
    int savedCol = 1;
};

struct QueuedKey {
    std::string key;
    bool fromViewer = false;
};

// The sysop's terminal and the keyboard queue, served by the wait: drawn
// before every wait, its output, resizes and keys taken as they come, and
// let go on its own stall deadline (screen/sysop_console.cpp).
struct SysopConsoleState final : WaitSource {
    bool suspended = false;
    DrawTerminal t;
    DrawnScreen drawn;
    // Drawn bytes the terminal has not taken yet. While any wait, no new
    // screen is rendered: once they are gone the latest screen is drawn.
    std::string unsent;
    MonoTime lastProgress{};
    KeyDecoder decoder;
    MonoTime escapeDeadline{};
    bool atexitRegistered = false;
    // Keys queued above the terminal: the viewers' (and a test's).
    std::deque<QueuedKey> queued;
    bool lastKeyFromViewer = false;
    bool helpShown = false;
    int winchPipe[2] = {-1, -1};

    void Prepare() override;
    unsigned Ready(unsigned watch) override;
    size_t Watch(pollfd* fds, size_t room, unsigned watch) override;
    unsigned Serve(const pollfd* fds, size_t count, unsigned watch) override;
    MonoTime Deadline() override;
};

struct LocalTerminal {
    TextScreen screen;          // the framebuffer
    ConsoleDeviceState device;  // screen/console_device.cpp
    SysopConsoleState sysop;    // served by every wait from the first use on
};

// Never destroyed: the exit handler may run after static destructors.
LocalTerminal& Terminal();

}  // namespace pc
