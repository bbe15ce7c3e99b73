// Whether a line of the settings was deleted or added: with one item on
// each line, the lines fit the settings' kinds and values better with one
// line put back or taken out than as they are.
#pragma once

#include <string>
#include <vector>

#include "app/settings_check.h"

// lines: the configuration's lines; the settings begin at lines[firstSetting],
// one item on each line.
std::vector<SetUpDoubt> SettingsLineDoubts(const std::vector<std::string>& lines, size_t firstSetting);
