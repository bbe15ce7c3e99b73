// Start-up: DOS version, command line, configuration lines, drop-file
// reader, the caller's line; and the ANSI probe.
#pragma once

#include <string>

void StartDoor();
void DetectAnsi();

// The raw command tail (after leading blanks are removed, before the cut to
// the first word), upper-cased; DoorExit tests it for "LOCAL".
const std::string& CommandTail();
// Set by main from argv before StartDoor (argv[1..] joined by blanks).
void SetCommandTail(const std::string& tail);
