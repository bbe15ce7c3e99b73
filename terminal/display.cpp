#include "terminal/display.h"

#include <string>
#include <string_view>

#include "core/door_context.h"
#include "core/door_error.h"
#include "screen/colour_order.h"
#include "screen/console_device.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/display_errors.h"
#include "terminal/screen_control.h"

namespace {

constexpr char kEsc = '\x1b';
const std::string kReset = "\x1b[0m";

// The bright colour of a colour-code delimiter, or 0 when c is none.
int DelimiterColour(char c) {
    switch (c) {
    case '@': return 11;
    case '^': return 12;
    case '|': return 13;
    case '{': return 14;
    case '}': return 15;
    case '~': return 9;
    case '`': return 10;
    default: return 0;
    }
}

bool IsDelimiter(char c) { return DelimiterColour(c) != 0; }

// Output built from the door's own sequences and the text it shows, each
// byte marked with where it came from: on the local screen the sequences are
// interpreted and the text is shown as characters, so nothing in a text (a
// caller's name from the drop file) can act as a console control.
struct Marked {
    std::string bytes;
    std::string fromText;  // one flag byte per byte: 1 for text

    static Marked Code(std::string_view b) { return {std::string(b), std::string(b.size(), '\0')}; }
    static Marked Text(std::string_view b) { return {std::string(b), std::string(b.size(), '\1')}; }
    size_t size() const { return bytes.size(); }
    Marked Sub(size_t at, size_t n = std::string::npos) const {
        return {bytes.substr(at, n), fromText.substr(at, n)};
    }
    Marked& operator+=(const Marked& m) {
        bytes += m.bytes;
        fromText += m.fromText;
        return *this;
    }
    friend Marked operator+(Marked a, const Marked& b) { return a += b; }
};

// Writes the door's sequences through the console device and the text runs
// as characters.
void WriteLocal(const Marked& m) {
    size_t at = 0;
    while (at < m.size()) {
        const bool text = m.fromText[at] != 0;
        size_t end = at;
        while (end < m.size() && (m.fromText[end] != 0) == text) ++end;
        const std::string_view run = std::string_view(m.bytes).substr(at, end - at);
        if (text) {
            pc::ConsoleWriteText(run);
        } else {
            pc::ConsoleWrite(run);
        }
        at = end;
    }
}
bool IsMarker(char c) { return c == '*' || c == '%'; }

// s begins with the colour sequence of colour f. A dark colour's sequence
// gets 5 (blink) in place of its 0; a bright one is followed by a copy of
// itself with 5 in place of its 1, so the brightness survives the blink.
void ApplyBlink(Marked& s, int f, int back) {
    if (f >= 8) {
        s = Marked::Code(AnsiColour(f, back)) + s;
        s.bytes[12] = '5';
    } else {
        s.bytes[2] = '5';
    }
}

// Removes the "*"/"%" prefixes together with the opening delimiter they
// stand before, then a lone prefix before a delimiter.
void RemoveMarkers(std::string& p) {
    const size_t length = p.size();
    for (size_t i = 0; i < length; ++i) {
        if (i + 2 < p.size() && IsMarker(p[i]) && IsMarker(p[i + 1]) && p[i] != p[i + 1] &&
            IsDelimiter(p[i + 2])) {
            p.erase(i, 3);
        }
        if (i + 1 < p.size() && IsMarker(p[i]) && IsDelimiter(p[i + 1])) p.erase(i, 2);
    }
}

void EraseFirst(std::string& p, char c) {
    const size_t at = p.find(c);
    if (at != std::string::npos) p.erase(at, 1);
}

// Turns the delimiter pairs of t into colour sequences; p loses the delimiters.
void InterpretCodes(Marked& t, std::string& p, int fore, int back, int blink) {
    for (size_t l = 0; l < t.size(); ++l) {
        const char c = t.bytes[l];
        if (!IsDelimiter(c)) continue;
        const size_t m = t.bytes.find(c, l + 1);
        if (m == std::string::npos) continue;

        int n = DelimiterColour(c);
        EraseFirst(p, c);
        EraseFirst(p, c);

        bool spanBlinks = false;
        size_t headLength = l;
        const std::string& b = t.bytes;
        if (l >= 2 && IsMarker(b[l - 1]) && IsMarker(b[l - 2]) && b[l - 1] != b[l - 2]) {
            headLength = l - 2;
            n -= 8;
            spanBlinks = true;
        } else if (l >= 1 && b[l - 1] == '*') {
            headLength = l - 1;
            n -= 8;
        } else if (l >= 1 && b[l - 1] == '%') {
            headLength = l - 1;
            spanBlinks = true;
        }

        Marked span = Marked::Code(AnsiColour(n, back)) + t.Sub(l + 1, m - l - 1);
        Marked tail = Marked::Code(AnsiColour(fore, back)) + t.Sub(m + 1);
        if (blink != 0) ApplyBlink(tail, fore, back);
        if (spanBlinks) ApplyBlink(span, n, back);
        t = t.Sub(0, headLength) + Marked::Code(kReset) + span + Marked::Code(kReset) + tail;
        // The loop's increment resumes the scan one position after l.
    }
}

void ConvertCase(std::string& text, int caseConv) {
    if (caseConv == 1) {
        for (char& ch : text) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
    } else if (caseConv == -1) {
        for (char& ch : text) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
}

// The digit of a PC colour in an ANSI colour number.
char AnsiDigit(int pcColour) { return static_cast<char>('0' + pc::AnsiColourOf(pcColour)); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void AnsiColour(int fore, int back, std::string& forePart, std::string& backPart) {
    if (door.graphicsMode == 0) {
        forePart = "\x1b[1;37;";
        backPart = "40m";
        return;
    }
    if (fore >= 0 && fore <= 15) {
        forePart = std::string{kEsc, '[', fore >= 8 ? '1' : '0', ';', '3', AnsiDigit(fore), ';'};
    } else {
        forePart = "\x1b[1;37;";
    }
    if (back >= 1 && back <= 7) {
        backPart = std::string{'4', AnsiDigit(back), 'm'};
    } else {
        backPart = "40m";
    }
}

std::string AnsiColour(int fore, int back) {
    std::string forePart;
    std::string backPart;
    AnsiColour(fore, back, forePart, backPart);
    return forePart + backPart;
}

void ShowText(std::string& text, int fore, int back, int blink, int beep, int row, int col,
              int newline, int centre, int caseConv, int codes) {
    int16_t location = display_loc::kShowText;
    try {
        int trackedRow = row != 0 ? row : door.cursorRow;
        int trackedCol = col != 0 ? col : door.cursorColumn;

        ConvertCase(text, caseConv);

        Marked t = Marked::Code(AnsiColour(fore, back)) + Marked::Text(text);
        if (blink != 0) ApplyBlink(t, fore, back);
        std::string p = text;

        if (codes != 0) {
            if (text.find_first_of("*%") != std::string::npos) RemoveMarkers(p);
            InterpretCodes(t, p, fore, back, blink);
        }

        trackedRow = Clamp(trackedRow, 1, 23);
        trackedCol = Clamp(trackedCol, 1, 80);
        if (centre == 1 && p.size() < 81) {
            const int w = 80 - static_cast<int>(p.size());
            trackedCol = w > 1 ? w / 2 : 1;
        }
        door.cursorRow = static_cast<int16_t>(trackedRow);
        door.cursorColumn = static_cast<int16_t>(trackedCol);

        Marked out;
        if (door.ansiDetected != 0) {
            out = Marked::Code(std::string{kEsc, '['} + std::to_string(trackedRow) + ";" +
                               std::to_string(trackedCol) + "f") +
                  (door.graphicsMode != 0 ? t : Marked::Text(p)) + Marked::Code(kReset);
        } else {
            out = Marked::Text(p);
        }

        // The local screen is kept with the display off too; only its
        // drawing on the sysop's terminal stops.
        location = display_loc::kShowTextLocal;
        pc::SetCursor(trackedRow, trackedCol);
        WriteLocal(out);

        location = display_loc::kShowTextLine;
        if (door.localMode == 0) {
            if (beep != 0) out += Marked::Code("\a");
            ComSend(out.bytes);
        }

        const size_t moved = static_cast<size_t>(trackedCol) + p.size();
        door.cursorColumn = static_cast<int16_t>(moved > 80 ? 80 : moved);

        location = display_loc::kShowTextNewLine;
        if (newline != 0) NewLines(1);

        pc::SetColour(0x0F);
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}

void ShowText(std::string_view text, int fore, int back, int blink, int beep, int row, int col,
              int newline, int centre, int caseConv, int codes) {
    std::string copy(text);
    ShowText(copy, fore, back, blink, beep, row, col, newline, centre, caseConv, codes);
}
