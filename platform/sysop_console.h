// The sysop's terminal: when the door's controlling terminal is not the
// caller's line, the emulated screen is drawn on it (only what changed) and
// its keys are the local keyboard. Without such a terminal the screen lives
// in memory only and there is no local keyboard.
#pragma once

#include <string>

namespace pc {

// Opens the sysop console on /dev/tty when that is a terminal other than the
// caller's line (callerFds are the descriptors of the caller's connection,
// -1 when none). Returns true when a sysop console is in use.
bool SysopConsoleOpen(int callerInFd, int callerOutFd);
bool SysopConsoleActive();
// Draws what changed on the emulated screen since the last refresh.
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
// Test seam: queue a key as if typed on the local keyboard.
void InjectLocalKeyForTest(const std::string& key);

}  // namespace pc
