/*
 * Turns a terminal's terminfo entry and size into the control strings that draw the 80 x 25 screen
 * on it. SetUpDrawTerminal comes first: it loads the entry, measures the terminal and fills the
 * DrawTerminal the drawing functions take. DrawOnTerminal then fits the screen to the size,
 * renders the difference from the last drawing and updates that record; its bytes are returned,
 * not written here. Capability lookups read terminfo's global current terminal, so they need
 * setupterm to have run.
 */
#include "screen/terminal_caps.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "screen/colour_order.h"

// terminfo's header defines a great many short macros; it comes last.
#include <curses.h>
#include <term.h>

namespace pc {

namespace {

// The caller's rows, and the status rows below them.
constexpr int kCallerRows = 23;

// tigetstr answers null for an absent capability and -1 for a name that is no string capability;
// both become "", which adds nothing when appended.
std::string Cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return s;
}

bool Flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

int Number(const char* name) { return tigetnum(const_cast<char*>(name)); }

std::string Param(const std::string& cap, int a) {
    if (cap.empty()) return "";
    const char* s = tiparm(cap.c_str(), a);
    return s != nullptr ? s : "";
}

std::string Param(const std::string& cap, int a, int b) {
    if (cap.empty()) return "";
    const char* s = tiparm(cap.c_str(), a, b);
    return s != nullptr ? s : "";
}

bool LoadCaps(DrawTerminal& t) {
    const std::string cup = Cap("cup");
    if (cup.empty()) return false;
    const std::string sgr0 = Cap("sgr0");
    const std::string setaf = Cap("setaf");
    const std::string setab = Cap("setab");
    const std::string bold = Cap("bold");
    const std::string blink = Cap("blink");
    const int colours = Number("colors");
    const bool sixteen = colours >= 16;

    // Screen positions count from 1 and cup's parameters from 0, so the top left cell 1,1 is sent
    // as 0,0.
    t.caps.moveTo = [cup](int row, int col) { return Param(cup, row - 1, col - 1); };
    // sgr0 goes first because it also resets colours, and bold or blink left from the previous
    // attribute must end. With 16 colours a bright foreground is the colour number plus 8; with
    // fewer it is bold.
    t.caps.setAttr = [=](uint8_t attr) {
        const bool bright = (attr & 0x08) != 0;
        std::string s = sgr0;
        if (bright && !sixteen) s += bold;
        if ((attr & 0x80) != 0) s += blink;
        if (!setaf.empty()) s += Param(setaf, AnsiColourOf(attr) + (bright && sixteen ? 8 : 0));
        if (!setab.empty()) s += Param(setab, AnsiColourOf(attr >> 4));
        return s;
    };
    t.caps.clear = Cap("clear");
    t.caps.hideCursor = Cap("civis");
    t.caps.showCursor = Cap("cnorm");
    t.caps.utf8 = LocaleIsUtf8();
    t.sgr0 = sgr0;
    t.cup = cup;
    // With am but no xenl the cursor wraps as soon as the last column is written, which scrolls at
    // the bottom right cell.
    t.scrollsAtCorner = Flag("am") && !Flag("xenl");
    return true;
}

}  // namespace

bool LocaleIsUtf8() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    // nl_langinfo_l answers for the C locale in a statically linked
    // program; asked through uselocale, both kinds of build agree.
    const locale_t previous = uselocale(loc);
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    // The comparison is done by now, as the codeset string may not outlive the locale, and a
    // locale still in use must not be freed.
    uselocale(previous);
    freelocale(loc);
    return utf8;
}

bool TerminalSize(int fd, int& rows, int& cols) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        return true;
    }
    // A size of 0 x 0 from the kernel means unknown, so terminfo's figures stand in; absent ones
    // are negative and give false.
    rows = Number("lines");
    cols = Number("cols");
    return rows > 0 && cols > 0;
}

bool MakeRaw(int fd, const termios& found) {
    termios raw = found;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

bool SetUpDrawTerminal(DrawTerminal& t) {
    int err = 0;
    // With an error pointer setupterm returns on failure; without one it would print a message and
    // exit the program.
    if (setupterm(nullptr, t.fd, &err) != OK) return false;
    t.term = cur_term;
    if (!TerminalSize(t.fd, t.rows, t.cols) || !LoadCaps(t)) {
        ReleaseDrawTerminal(t);
        return false;
    }
    return true;
}

void ReleaseDrawTerminal(DrawTerminal& t) {
    if (t.term != nullptr) del_curterm(static_cast<TERMINAL*>(t.term));
    t.term = nullptr;
}

bool UpdateTerminalSize(DrawTerminal& t) {
    int rows = 0;
    int cols = 0;
    if (!TerminalSize(t.fd, rows, cols) || (rows == t.rows && cols == t.cols)) return false;
    t.rows = rows;
    t.cols = cols;
    return true;
}

int ShownRows(int rows, int cols) {
    // 80 x 25 gives 25, 100 x 24 gives 24, and 79 x 50 gives 0.
    if (cols < kScreenCols || rows < kScreenRows - 1) return 0;
    return rows >= kScreenRows ? kScreenRows : kScreenRows - 1;
}

TextScreen ScreenOnRows(const TextScreen& screen, int shownRows, bool helpShown) {
    TextScreen shown = screen;
    if (shownRows < kScreenRows && helpShown) {
        for (int col = 1; col <= kScreenCols; ++col)
            shown.At(kCallerRows + 1, col) = screen.At(kCallerRows + 2, col);
    }
    return shown;
}

std::string TooSmallText(int rows, int cols) {
    const std::string has = std::to_string(cols) + "x" + std::to_string(rows);
    const std::string text = "Needs a terminal of 80x24 or larger, this one is " + has;
    // The short form still names both sizes on a very narrow terminal.
    return text.size() <= static_cast<size_t>(cols) ? text : "Needs 80x24, has " + has;
}

std::string DrawOnTerminal(DrawnScreen& drawn, const TextScreen& screen, bool helpShown,
                           const DrawTerminal& t) {
    const int shown = ShownRows(t.rows, t.cols);
    if (shown == 0) {
        // Said once per size: the caller of a resize starts from an invalid screen.
        if (drawn.valid) return "";
        drawn = DrawnScreen{};
        drawn.valid = true;
        drawn.cursorVisible = true;
        std::string line = TooSmallText(t.rows, t.cols);
        // Even the short text can be too wide: at 10 columns it is cut to 10 characters so that it
        // cannot wrap.
        if (line.size() > static_cast<size_t>(t.cols)) line.resize(static_cast<size_t>(t.cols));
        return t.caps.clear + t.caps.setAttr(0x07) + line + t.caps.showCursor;
    }
    RenderCaps caps = t.caps;
    caps.rows = shown;
    // The corner matters only when the screen's last cell is also the terminal's, as on 80 x 24 or
    // 80 x 25, but not 100 x 30.
    caps.cornerSafe = !(t.scrollsAtCorner && t.rows == shown && t.cols == kScreenCols);
    const TextScreen view = ScreenOnRows(screen, shown, helpShown);
    std::string bytes = RenderScreen(drawn, view, caps);
    // The record advances as if the bytes were already shown, so losing them would leave later
    // differences wrong.
    drawn = DrawnAfter(drawn, view, caps);
    return bytes;
}

std::string LeaveText(const DrawTerminal& t) {
    const int shown = ShownRows(t.rows, t.cols);
    const int below = shown > 0 ? shown : 1;
    return t.sgr0 + t.caps.showCursor + Param(t.cup, below - 1, 0) + "\r\n";
}

}  // namespace pc
