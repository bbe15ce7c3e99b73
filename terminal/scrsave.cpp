/*
 * Saves the local screen as cells and later repaints rows 1 to 23 through ShowText, which also
 * sends them to a remote caller. Cells of one colour are joined into runs, placed by the tracked
 * cursor that ClearScreen homes and ShowText advances.
 */
#include "terminal/scrsave.h"

#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "terminal/display.h"
#include "terminal/display_errors.h"
#include "terminal/screen_cells.h"
#include "terminal/screen_control.h"

void SaveScreen(ScreenBuffer& buffer) {
    const int16_t location = display_loc::kSaveScreen;
    try {
        CopyScreen(buffer, 0);
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}

namespace {

struct CellColours {
    int fore = 0;
    int back = 0;
    int blink = 0;

    friend bool operator==(const CellColours&, const CellColours&) = default;
};

// Blink is kept apart from fore, unlike in UnpackAttr, because AnsiColour shows a fore above 15 as
// bright white. 0x9E gives fore 14, back 1, blink 1.
CellColours Decode(uint8_t attr) {
    return CellColours{attr & 15, (attr >> 4) & 7, (attr & 0x80) != 0 ? 1 : 0};
}

// Codes off: saved characters that look like colour codes are shown as they are.
void ShowRun(const std::string& run, const CellColours& c, int newline) {
    ShowText(std::string_view(run), c.fore, c.back, c.blink, 0, 0, 0, newline, 0, 0, 0);
}

}  // namespace

void RedrawScreen(const ScreenBuffer& buffer) {
    const int16_t location = display_loc::kRedrawScreen;
    try {
        ClearScreen(0);
        constexpr int kRows = 23;
        constexpr int kCols = 80;
        // Starting from the first cell's own colours puts that cell into the run.
        CellColours previous = Decode(buffer[1]);
        std::string run;
        for (int row = 1; row <= kRows; ++row) {
            for (int col = 1; col <= kCols; ++col) {
                const size_t cell = static_cast<size_t>((row - 1) * kCols + (col - 1));
                const char ch = static_cast<char>(buffer[2 * cell]);
                const CellColours colours = Decode(buffer[2 * cell + 1]);
                if (colours == previous) {
                    run += ch;
                } else {
                    // The cell that changes colour is shown alone and the next run starts after
                    // it: AABB goes out as AA, B, B.
                    ShowRun(run, previous, 0);
                    ShowRun(std::string(1, ch), colours, 0);
                    run.clear();
                }
                previous = colours;
            }
            // Row 23 gets no line end, which would scroll the repainted picture up.
            ShowRun(run, previous, row < kRows ? 1 : 0);
            run.clear();
        }
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}
