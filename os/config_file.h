// The door's configuration file: opened by start-up, left open after the
// framework's lines for the application's settings, closed by the
// application (or by DoorExit / ErrorReport).
#pragma once

#include <cstdio>
#include <string>

// Opens path (resolved case-insensitively) for reading; throws DoorFault.
void OpenConfigFile(const std::string& path);
// The open file, or nullptr.
std::FILE* ConfigFile();
// Reads one whole line (CR LF, CR or LF ends it). False at end of file.
bool ReadConfigLine(std::string& line);
void CloseConfigFile();
