/*
 * Writes sysop notices one character at a time through pc::Teletype, starting at the local cursor
 * and leaving the chosen colour set afterwards.
 */
#include "terminal/local_notice.h"

#include "core/door_context.h"
#include "screen/video_screen.h"
#include "terminal/big_text.h"
#include "terminal/screen_cells.h"

namespace {
constexpr uint8_t kPlain = 0x07;
}

void LocalPrint(std::string_view text, uint8_t attr) {
    pc::SetColour(attr);
    for (char c : text) pc::Teletype(static_cast<uint8_t>(c));
}

void LocalPrintAt(int row, int col, std::string_view text, uint8_t attr) {
    pc::SetCursor(row, col);
    LocalPrint(text, attr);
}

void LocalNewLine() {
    pc::Teletype('\r');
    pc::Teletype('\n');
}

void LocalBell() { pc::Teletype(7); }

void LocalClear() {
    pc::SetColour(kPlain);
    pc::ClearPrintArea();
}

void LocalErrorBanner() {
    uint8_t attr = 0;
    // 31 is 16 + 15, so with background 4 the attribute packs to 0xCF.
    PackAttr(31, 4, attr);
    BigText("ERROR!", "#", 8, 20, attr);
}

void LocalDisplayOn() { door.localDisplay = -1; }
