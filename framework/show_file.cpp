// ShowFile: a text file to the caller and the local screen, sent unchanged.
// Plain files are paged with the EnterOrExit prompt; files that move the
// cursor (animations, screens drawn out of order) go out in one piece.
#include "framework/show_file.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/text_rules.h"
#include "framework/framework_errors.h"
#include "framework/prompts.h"
#include "framework/shutdown.h"
#include "framework/watch_status.h"
#include "os/files.h"
#include "os/text_file.h"
#include "screen/console_device.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/delay.h"
#include "terminal/display.h"
#include "terminal/dos_services.h"
#include "terminal/screen_control.h"

namespace {

constexpr int kPageLines = 21;
constexpr int16_t kLastRow = 23;
// The caller's copy of a page goes out in sends of at most this size.
constexpr size_t kPieceBytes = 65536;
// A file that moves the cursor goes out in pieces of this size: a usual
// screen in one piece, shown locally and then sent, as it always was.
constexpr size_t kScreenPieceBytes = size_t{4} << 20;

// Cursor up, down, right, left, and (through the upper-casing) cursor save.
bool MovesCursor(const std::string& line) {
    for (size_t at = line.find("\x1b["); at != std::string::npos; at = line.find("\x1b[", at + 1)) {
        if (at + 2 >= line.size()) break;
        const auto final = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at + 2])));
        if (final == 'A' || final == 'B' || final == 'C' || final == 'D' || final == 'S') return true;
    }
    return false;
}

// Whether any line of the file moves the cursor; read through once for it,
// a part of a line at a time. The last two bytes of a part go with the next
// one, so a sequence split between them is still seen.
bool AnyLineMovesCursor(const std::string& fileName) {
    pc::TextFile file(fileName);
    std::string piece, carried;
    bool lineEnded = false;
    while (file.NextPiece(piece, lineEnded)) {
        if (MovesCursor(piece)) return true;
        if (!carried.empty() && MovesCursor(carried + piece.substr(0, 2))) return true;
        if (lineEnded) {
            carried.clear();
        } else {
            carried += piece;
            carried.erase(0, carried.size() - std::min<size_t>(carried.size(), 2));
        }
    }
    return false;
}

void ShowInOnePiece(pc::TextFile& file) {
    // The lines go out joined, in pieces of a bounded size: the same bytes
    // as one send, without holding the whole of a large file.
    std::string text;
    auto sendText = [&text] {
        if (text.empty()) return;
        pc::ConsoleWrite(text);
        if (door.localMode == 0) ComSend(text);
        text.clear();
    };
    size_t count = 0;
    std::string piece;
    bool lineEnded = false;
    while (file.NextPiece(piece, lineEnded)) {
        text += piece;
        if (lineEnded) ++count;
        if (text.size() >= kScreenPieceBytes) sendText();
    }
    sendText();
    pc::ConsoleWrite("\r\n");
    if (door.localMode == 0) ComSend(std::string(1, '\0'));
    // The tracked row stays on the door's rows however long the file is.
    const auto rows = static_cast<int16_t>(std::min<size_t>(count, kLastRow));
    door.cursorRow = std::max<int16_t>(rows, 1);
}

void ShowPaged(pc::TextFile& file) {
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
    std::string piece;
    bool lineEnded = false;
    bool more = file.NextPiece(piece, lineEnded);
    while (more) {
        // One line, a part at a time.
        pc::SetColour(0x0F);
        for (bool lineLeft = true; lineLeft;) {
            pc::ConsoleWrite(piece);
            if (door.localMode == 0) {
                pageOut += piece;
                if (pageOut.size() >= kPieceBytes) sendPage();
            }
            lineLeft = !lineEnded && file.NextPiece(piece, lineEnded);
        }
        pc::ConsoleWrite("\r\n");
        if (door.localMode == 0) {
            pageOut += '\0';
            pageOut += door.crlf;
        }
        more = file.NextPiece(piece, lineEnded);
        door.cursorRow = static_cast<int16_t>(door.cursorRow + 1);
        door.cursorColumn = 1;
        ++page;
        // No prompt after the last line: nothing would follow it but a
        // cleared screen.
        if (page > kPageLines && more) {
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
        // A name with a control byte in it is refused, never shortened.
        if (pc::HasControlByte(fileName)) throw DoorFault{err::kBadFileName};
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
        const bool onePiece = AnyLineMovesCursor(fileName);
        pc::TextFile file(fileName);

        location = 6403;
        if (onePiece) {
            ShowInOnePiece(file);
        } else {
            ShowPaged(file);
        }

        location = 6404;
        if (endPause == 1) PressEnter();
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}
