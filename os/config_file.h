// The door's configuration file: opened by start-up, left open after the
// framework's lines for the application's settings, closed by the
// application (or by DoorExit / ErrorReport). It is read by the one text
// reader, with its line rules.
#pragma once

#include <string>

#include "os/text_file.h"

// Opens path (resolved case-insensitively) for reading; throws DoorFault.
void OpenConfigFile(const std::string& path);
// The open file, or nullptr.
pc::TextFile* ConfigFile();
// Reads the next whole line, without its line end and, on the first line, a
// UTF-8 byte-order mark. False at the end of the text.
bool ReadConfigLine(std::string& line);
void CloseConfigFile();
