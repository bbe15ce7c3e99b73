// The sysop's terminal: when the door's controlling terminal is not the
// caller's line, the emulated screen is drawn on it (only what changed) and
// its keys are the local keyboard. Without such a terminal the screen lives
// in memory only and there is no local keyboard.
#pragma once

#include <string>

namespace pc {

// Opens the sysop console on /dev/tty when that is a terminal other than the
// caller's line (of any size: 80 x 24 shows one status row, a smaller one a
// line saying what size is needed) (callerFds are the descriptors of the caller's connection,
// -1 when none). Returns true when a sysop console is in use.
bool SysopConsoleOpen(int callerInFd, int callerOutFd);
bool SysopConsoleActive();
// Draws what changed on the emulated screen since the last refresh, never
// waiting for the terminal: while it has not taken the last drawing, newer
// screens are not queued behind it, and one that takes nothing for 10 s is
// let go (the door goes on with the screen in memory only).
void SysopConsoleRefresh();
// Hands the terminal back as it was found (also used around the sysop shell).
void SysopConsoleSuspend();
void SysopConsoleResume();  // redraws everything
// Restores the terminal; safe to call more than once and from every end.
void SysopConsoleClose();

// The local keyboard. A key is "" when none waits, one character, or the two
// bytes NUL + scan code for an extended key (F3-F10, arrows, Home, Alt-X, Alt-N).
bool LocalKeyWaiting();
std::string ReadLocalKey();
// Whether the key ReadLocalKey returned last came from a viewer of the node
// (the shell runs only on the sysop's own terminal).
bool LastLocalKeyFromViewer();
// A key typed in a viewer: the sysop's keyboard as well.
void QueueViewerKey(const std::string& key);

// Whether the status rows hold the help lines: a terminal of 24 rows then
// shows the second of them in place of the first.
void SetHelpLinesShown(bool shown);
bool HelpLinesShown();

// Test seam: queue a key as if typed on the local keyboard.
void InjectLocalKeyForTest(const std::string& key);

}  // namespace pc
