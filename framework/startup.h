// Start-up: DOS version, command line, configuration lines, drop-file
// reader, the caller's line.
#pragma once

#include <array>
#include <string>

void StartDoor();
// Only what start-up reads (command line, configuration lines, drop file),
// with its refusals and error ends, for the dry run: no console, no line.
void ReadDoorSetUp();
// Start-up's check that the drop file can be written back at the end,
// ending as start-up ends on it (error report, code and location). The dry
// run reads without it and asks it once its report is out; it writes nothing.
void CheckDoorWriteBack();

// The environment variables whose tokens ("%PCBNODE%" for PCBNODE) line 1 of
// the configuration may hold, in the order they are replaced.
constexpr std::array<const char*, 4> kDropPathVariables{"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"};

// A command line given as one text (split at blanks into arguments) for
// in-process runs; main sets the parsed argv with SetDoorCommandLine.
void SetCommandTail(const std::string& tail);
