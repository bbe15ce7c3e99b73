#include "terminal/status_line.h"

#include <cstdint>
#include <string>

#include "core/text_rules.h"
#include "core/door_context.h"
#include "core/drop_file_formats.h"
#include "core/door_error.h"
#include "os/door_time.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "terminal/display_errors.h"

namespace {

constexpr uint8_t kBar = 0x70;        // black on white
constexpr uint8_t kNode = 0x4E;       // yellow on red
constexpr uint8_t kNextFlag = 0xF0;   // blinking black on white
constexpr uint8_t kDoorColour = 0x0F; // bright white on black

// Where the next character of a bar goes, for one drawing. Column 81 and
// beyond is off the screen: the bars are written cell by cell so they can
// neither wrap nor scroll.
struct BarPen {
    int row = 24;
    int col = 1;
};

// The framework's time bookkeeping; this file's only state.
void (*timeKeeping)() = nullptr;

void Put(BarPen& pen, const std::string& text, uint8_t attr) {
    for (const char ch : text) {
        if (pen.col >= 1 && pen.col <= pc::kScreenCols) {
            pc::SetCursor(pen.row, pen.col);
            pc::WriteCharAttr(static_cast<uint8_t>(ch), attr);
        }
        ++pen.col;
    }
}

void PutAt(BarPen& pen, int row, int col, const std::string& text, uint8_t attr) {
    pen.row = row;
    pen.col = col;
    Put(pen, text, attr);
}

// Right-aligned in width positions; with comma set, thousands are grouped.
std::string Formatted(int32_t value, size_t width, bool comma = false) {
    std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
    if (comma) {
        for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    }
    if (value < 0) digits.insert(0, "-");
    if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

std::string TimesOnText(int16_t timesOn) {
    if (timesOn > 9999) return Formatted(timesOn, 6, true);
    if (timesOn >= 1000) return Formatted(timesOn, 5, true);
    if (timesOn >= 100) return Formatted(timesOn, 3);
    if (timesOn >= 10) return Formatted(timesOn, 2);
    // A plain printed number: sign position and one trailing blank.
    return text::PrintedNumber(timesOn);
}

// Minutes in four positions from column 70 when they need them, else three from 71.
void PutMinutes(BarPen& pen, int row, int16_t minutes) {
    if (minutes > 999) {
        PutAt(pen, row, 70, Formatted(minutes, 4), kBar);
    } else {
        PutAt(pen, row, 71, Formatted(minutes, 3), kBar);
    }
}

void PutNode(BarPen& pen) {
    PutAt(pen, 24, 1, std::to_string(door.nodeNumber) + (door.nodeNumber < 10 ? " " : ""), kNode);
}

void BeginBar() {
    pc::SetPrintArea(1, 25);
    pc::SetColour(kBar);
    pc::Fill(24, 1, 25, pc::kScreenCols, ' ', kBar);
}

void EndBar() {
    pc::SetPrintArea(1, 23);
    pc::SetColour(kDoorColour);
    pc::SetCursor(door.cursorRow, door.cursorColumn);
    pc::SetCursorVisible(true);
}

void DrawStatus() {
    pc::SetCursorVisible(false);
    door.helpLineShown = 0;
    pc::SetHelpLinesShown(false);
    BeginBar();
    BarPen pen;

    PutNode(pen);
    std::string speed = "(" + door.connectSpeed;
    // A call the drop file calls local shows as local, even on an inherited line.
    if (door.localMode == 0 && door.connectSpeed != "LOCAL" && door.errorCorrected != 0) speed += "E";
    Put(pen, speed + ") " + door.fullName, kBar);

    const std::string title = door.programName + door.programVersion;
    int c = 79 - static_cast<int>(title.size());
    c = c >= 0 ? c / 2 : -((1 - c) / 2);  // halved, rounded down
    if (pen.col > c) c = pen.col + 2;
    PutAt(pen, 24, c, title, kBar);

    PutMinutes(pen, 24, door.minutesUsed);
    if (IsRecordFormat(door.dropFileType)) PutAt(pen, 24, 74, door.sysopNextFlag, kNextFlag);
    PutAt(pen, 24, 75, door.logonTime, kBar);

    PutAt(pen, 25, 1, door.ansiDetected != 0 ? "G" : "A", kBar);
    PutAt(pen, 25, 3, "(" + door.lastCallDate + ")  ", kBar);
    // The board passes no second level for this bracket.
    PutAt(pen, 25, 15, "Sec(0)=" + std::to_string(door.securityLevel), kBar);
    PutAt(pen, 25, 27, "Times On=" + TimesOnText(door.timesOn), kBar);
    Put(pen, "  Up:Dn=" + std::to_string(door.totalUploads) + ":" + std::to_string(door.totalDownloads), kBar);
    PutAt(pen, 25, 60, "HOME=Help", kBar);
    PutMinutes(pen, 25, door.minutesLeft);
    PutAt(pen, 25, 75, TimeOfDayText(), kBar);

    EndBar();
}

std::string YesNo(int16_t flag) { return flag != 0 ? "Y" : "N"; }

void DrawHelp() {
    pc::SetPrintArea(1, 25);
    pc::SetCursor(24, 1);
    pc::SetCursorVisible(false);
    pc::SetHelpLinesShown(true);
    BeginBar();
    BarPen pen;

    PutNode(pen);
    const bool recordBoard = IsRecordFormat(door.dropFileType);
    std::string keys;
    if (recordBoard) {
        keys = "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-";
    } else {
        keys = " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level ";
    }
    Put(pen, keys, kBar);

    PutAt(pen, 25, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat", kBar);
    PutAt(pen, 25, 12, YesNo(door.printerOn), kBar);
    PutAt(pen, 25, 24, YesNo(door.pageBell), kBar);
    PutAt(pen, 25, 47, YesNo(door.callerAlarm), kBar);

    EndBar();
}

}  // namespace

void StatusLine() {
    int16_t location = display_loc::kStatusTime;
    try {
        if (timeKeeping != nullptr) timeKeeping();
        if (door.localDisplay == 0) return;
        location = display_loc::kStatusDraw;
        DrawStatus();
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}

void SetStatusTimeKeeping(void (*keep)()) { timeKeeping = keep; }

void SysopHelp() {
    const int16_t location = display_loc::kSysopHelp;
    try {
        if (door.helpLineShown == 0) {
            door.helpLineShown = 1;
            if (door.localDisplay == 0) return;
            DrawHelp();
        } else {
            door.helpLineShown = 0;
            if (door.localDisplay != 0) StatusLine();
        }
    } catch (const DoorFault& f) {
        DisplayErrorHandler(f.code, location);
    }
}
