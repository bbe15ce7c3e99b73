// A board for the end-to-end tests: a temporary directory laid out as a BBS
// lays out a door (the door's configuration file, "userinfo.dat" and the
// title files in the door's directory, the drop file wherever the board
// writes it), and what a test reads back afterwards: the drop file's lines,
// the activity log, and the caller's screen rebuilt from the bytes received.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen/video_screen.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace board {

// The door's ten settings, as a sysop writes them.
struct Settings {
    int requiredRatio = 25;
    std::string reducedName = "Restricted";
    int reducedLevel = 10;
    std::string normalName = "Normal";
    int normalLevel = 20;
    std::string excellentName = "Excellent";
    int excellentLevel = 30;
    int exemptLevel = 100;
    int activityLogOn = 1;
};

constexpr const char* kBbsName = "Test Board";
constexpr const char* kTitleScrMark = "ANSI TITLE OF THE TEST BOARD";
constexpr const char* kTitleBbsMark = "PLAIN TITLE OF THE TEST BOARD";
constexpr const char* kOldLevelName = "OLDNAME";

// The configuration file: drop-file path, BBS name, sysop's names, the lines
// in `extra` (GTUSER.BBS's port and node), then the settings.
std::string ConfigText(const std::string& dropPath, const Settings& s = {},
                       const std::vector<std::string>& extra = {});

// A 52-line DOOR.SYS: JOHN CALLER on node 1, 60 minutes left, the board's
// directories the door's own ("./").
std::vector<std::string> DoorSysLines(int level, int calls, int messages, const std::string& port = "COM1:");

// A 52-line DOOR.SYS: MARY SMITH on node 1 with 12 messages in 60 calls (20 %,
// below the required 25) at level 30, so the door shows the title, waits for
// a key and reduces the level to 10; the general directory as given.
std::vector<std::string> BelowRatioDoorSysLines(const std::string& genDirectory = "./");

// A DOOR.SYS with only the lines the door reads: JOHN DOE at level 30 with
// 12 messages in 60 calls (20 %, below 25), 45 minutes left, local display
// on, the date "07/03/1993" (written back as 07-03-93), both directories
// `dirWithSlash`.
std::vector<std::string> SparseDoorSysLines(const std::string& dirWithSlash);

// Writes "door.cfg" (for "DOOR.SYS" in dir, "Test BBS", required ratio 25),
// "userinfo.dat" and a "title.scr" of 30 lines: a page and a half, so the
// door stops at the page prompt first.
void WriteSparseDoorFiles(const TempDir& dir);

// 19 items, item 12 kOldLevelName.
std::string UserInfoText();

// Writes "postrix.cfg", "userinfo.dat", "title.scr" and "title.bbs" into dir.
void WriteDoorFiles(const TempDir& dir, const std::string& dropPath, const Settings& s = {},
                    const std::vector<std::string>& extra = {});

// Lines as a board writes them: CR LF after each.
std::string Join(const std::vector<std::string>& lines);
// Lines split at CR LF (a last line without it counts too).
std::vector<std::string> Lines(const std::string& text);
// Only the lines ended by CR LF: a line still being sent is left out.
std::vector<std::string> CompleteLines(const std::string& text);

// Item 12 of "userinfo.dat" in dir: the level name.
std::string LevelName(const TempDir& dir);

// The lines of the activity log file `name` in dir; empty when missing.
std::vector<std::string> ActivityLog(const TempDir& dir, const std::string& name);
// Whether `line` is the "executed" line for this ratio text, time stamp included.
bool IsExecutedLine(const std::string& line, const std::string& ratioText);
std::string ChangeLine(const std::string& verb, const std::string& name, int level);

// Minutes since midnight on the wall clock.
int WallMinute();
// A minute of the day as "HH:MM".
std::string ClockText(int minuteOfDay);

// The caller's terminal: the bytes received, shown as an 80 x 25 ANSI
// terminal shows them.
class CallerScreen {
public:
    explicit CallerScreen(const std::string& received);
    // Row text, 80 characters.
    std::string Row(int row) const;
    // The first row holding `text`, 0 when none; col receives its column.
    int Find(const std::string& text, int* col = nullptr) const;
    uint8_t Attr(int row, int col) const { return screen_.At(row, col).attr; }
    // All rows, for failure messages.
    std::string Dump() const;

private:
    pc::TextScreen screen_;
};

// How the caller goes through a call in `dir` (the door's directory).
struct CallPlan {
    bool answerAnsi = true;   // answer the cursor-position request
    bool titlePrompt = true;  // press ENTER at the title file's prompt
    CallerLine line = CallerLine::kSocket;
    std::vector<std::string> args = {"postrix.cfg", "FD"};
    int comPort = 1;          // kSerialDevice
    int callerHandle = -1;    // kSocket: the descriptor the socket is inherited as
    std::string workDir = {};  // the door's current directory; empty: dir
    std::map<std::string, std::string> env = {};  // added to the door's environment
};

struct CallResult {
    int exitCode = -2;
    std::string received;  // everything the caller's terminal got
};

// Runs the door for one caller, as planned, to its end (gtest failures for
// a probe or prompt that never comes).
CallResult RunCall(const TempDir& dir, const CallPlan& plan = {});

// The whole call of a caller below the ratio: probe, title, ENTER at its
// prompt, ratio screen, goodbye, a clean end (gtest failures otherwise).
// atPrompt runs while the door waits at the title's prompt.
void CallToTheEnd(const DoorOptions& options, const std::function<void()>& atPrompt = [] {});

// PC attribute of a foreground on a background.
constexpr uint8_t Attr(int fore, int back) {
    return static_cast<uint8_t>(((back & 7) << 4) | (fore & 15));
}

}  // namespace board
