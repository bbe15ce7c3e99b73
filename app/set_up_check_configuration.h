// The dry run's look at the configuration: its lines as the door's reader
// returns them, the settings as a call applies them, and what they say that
// the sysop plainly did not mean (app/settings_check).
#pragma once

#include <string>
#include <vector>

#include "app/ratio_settings.h"
#include "app/set_up_check_report.h"
#include "app/settings_check.h"

// Shows the configuration's lines as read and returns them.
std::vector<std::string> ReportConfigurationLines(const std::string& path);

// Each doubt a warning: the call runs with the settings as they read.
void Note(SetUpCheck& c, const std::vector<SetUpDoubt>& doubts);

// The settings as written, once start-up has read the drop file (its format
// tells where the settings begin and how wide a level is).
void CheckSettingsAsWritten(SetUpCheck& c, const std::vector<std::string>& lines);

void ReportSettings(const RatioSettings& s);
