// A terminal the door's screen is drawn on, described by terminfo: shared by
// the sysop's console and the viewer of a watched node, so both draw alike.
// Also how the 80 x 25 screen fits the terminal's size.
#pragma once

#include <termios.h>

#include <string>

#include "screen/screen_renderer.h"
#include "screen/video_screen.h"

namespace pc {

struct DrawTerminal {
    int fd = -1;
    termios found{};    // the settings to give back
    void* term = nullptr;  // terminfo's TERMINAL
    RenderCaps caps;
    std::string sgr0;
    std::string cup;
    bool scrollsAtCorner = false;  // writing the bottom right cell scrolls
    int rows = 0;
    int cols = 0;
};

// Loads the terminal's description (TERM) for fd and reads its size; false
// when it cannot be drawn on (no cursor addressing, unknown type).
bool SetUpDrawTerminal(DrawTerminal& t);
void ReleaseDrawTerminal(DrawTerminal& t);  // the description only; fd stays
// Rereads the size; true when it changed (the terminal is then drawn afresh).
bool UpdateTerminalSize(DrawTerminal& t);

bool TerminalSize(int fd, int& rows, int& cols);
bool LocaleIsUtf8();
bool MakeRaw(int fd, const termios& found);

// How many rows of the door's screen a terminal shows: all 25, or on
// 80 x 24 the caller's 23 and one status row; 0 when it is too small.
int ShownRows(int rows, int cols);
// The screen as shown on `shownRows` rows: on 24, the status row is the
// first bar line, or the second while the help lines are shown (they name
// the function keys and the switches' states).
TextScreen ScreenOnRows(const TextScreen& screen, int shownRows, bool helpShown);
// The one line shown on a terminal too small for the screen.
std::string TooSmallText(int rows, int cols);
// Everything to draw the screen on t, from what it shows now (`drawn`).
std::string DrawOnTerminal(DrawnScreen& drawn, const TextScreen& screen, bool helpShown,
                           const DrawTerminal& t);
// What puts the terminal back for a shell prompt below the last screen.
std::string LeaveText(const DrawTerminal& t);

}  // namespace pc
