/*
 * Draws text straight into the screen's cells as letters 8 cells wide and high, one cell for each
 * set bit of the font, leaving the cursor and the unset cells untouched.
 */
#include "terminal/big_text.h"

#include "screen/video_screen.h"
#include "terminal/font8x8.h"

void BigText(const std::string& text, const std::string& fill, int row, int col, uint8_t attr) {
    const uint8_t mark = fill.empty() ? uint8_t{219} : static_cast<uint8_t>(fill[0]);
    pc::TextScreen& screen = pc::Screen();
    for (int fontRow = 0; fontRow < 8; ++fontRow) {
        const int r = row + fontRow;
        // Skipping instead of stopping lets a start above the screen work: from row -2, font row 3
        // lands on row 1.
        if (r < 1 || r > pc::kScreenRows) continue;
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t bits = GlyphFor(static_cast<uint8_t>(text[i]))[fontRow];
            for (int bit = 0; bit < 8; ++bit) {
                if ((bits & (0x80 >> bit)) == 0) continue;
                const long c = col + 8 * static_cast<long>(i) + bit;
                // Letters that run off the screen are cut, not wrapped.
                if (c < 1 || c > pc::kScreenCols) continue;
                screen.At(r, static_cast<int>(c)) = pc::Cell{mark, attr};
            }
        }
    }
}
