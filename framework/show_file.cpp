// ShowFile: a text file to the caller and the local screen, sent unchanged.
// Plain files are paged with the EnterOrExit prompt; files that move the
// cursor (animations, screens drawn out of order) go out in one piece.
#include "framework/show_file.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "framework/blank_text.h"
#include "framework/door_context.h"
#include "framework/door_error.h"
#include "framework/prompts.h"
#include "framework/shutdown.h"
#include "framework/watch_status.h"
#include "platform/console_device.h"
#include "platform/files.h"
#include "platform/video_screen.h"
#include "serial/com_port.h"
#include "terminal/console_helpers.h"
#include "terminal/display.h"
#include "terminal/screen_control.h"

namespace {

constexpr int kPageLines = 21;
constexpr int16_t kLastRow = 23;

// Cursor up, down, right, left, and (through the upper-casing) cursor save.
bool MovesCursor(const std::string& line) {
    for (size_t at = line.find("\x1b["); at != std::string::npos; at = line.find("\x1b[", at + 1)) {
        if (at + 2 >= line.size()) break;
        const auto final = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at + 2])));
        if (final == 'A' || final == 'B' || final == 'C' || final == 'D' || final == 'S') return true;
    }
    return false;
}

void ShowInOnePiece(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l;
    if (door.localDisplay == -1) pc::ConsoleWrite(text + "\r\n");
    if (door.localMode == 0) {
        text += '\0';
        ComSend(text);
    }
    // The tracked row stays on the door's rows however long the file is.
    const auto count = static_cast<int16_t>(std::min<size_t>(lines.size(), kLastRow));
    door.cursorRow = std::max<int16_t>(count, 1);
}

void ShowPaged(const std::vector<std::string>& lines) {
    // The caller's copy of a page goes out in one send: the same bytes as a
    // send per line, without a system call and a wake-up of the far end for
    // every line.
    std::string pageOut;
    auto sendPage = [&pageOut] {
        if (pageOut.empty()) return;
        ComSend(pageOut);
        pageOut.clear();
    };
    int page = 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (door.localDisplay == -1) {
            pc::SetColour(0x0F);
            pc::ConsoleWrite(lines[i]);
            pc::ConsoleWrite("\r\n");
        }
        if (door.localMode == 0) {
            pageOut += lines[i];
            pageOut += '\0';
            pageOut += door.crlf;
        }
        door.cursorRow = static_cast<int16_t>(door.cursorRow + 1);
        door.cursorColumn = 1;
        ++page;
        // No prompt after the last line: nothing would follow it but a
        // cleared screen.
        if (page > kPageLines && i + 1 < lines.size()) {
            sendPage();
            EnterOrExit();
            if (text::Upper(door.inputText) == "E") return;
            page = 1;
            ClearScreen(0);
        }
    }
    sendPage();
}

}  // namespace

void ShowFile(std::string& fileName, int16_t endPause, int16_t start) {
    // The title is a file display of its own kind.
    const ActivityScope activity(CurrentActivity() == "title" ? "title" : "file display");
    int16_t location = 6400;
    try {
        fileName = text::Trim(fileName);
        if (FileExists(fileName) == 0) {
            NewLines(1);
            ShowText("File Not Found!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
            Delay(2);
            return;
        }

        location = 6401;
        if (start == 1) {
            ClearScreen(0);
        } else {
            ShowText(std::string_view{}, 15, 0, 0, 0, 1, 1, 0, 0, 0, 0);
        }

        location = 6402;
        const std::vector<std::string> lines = pc::SplitLines(pc::ReadWholeFile(fileName));

        location = 6403;
        if (std::any_of(lines.begin(), lines.end(), MovesCursor)) {
            ShowInOnePiece(lines);
        } else {
            ShowPaged(lines);
        }

        location = 6404;
        if (endPause == 1) PressEnter();
    } catch (const DoorFault& f) {
        CoreErrorHandler(f.code, location);
    }
}
