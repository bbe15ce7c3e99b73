// The door's main flow: settings, ratio, screens, decision, end.
#pragma once

#include "app/ratio_decision.h"
#include "app/ratio_settings.h"

#include <string>

// Never returns normally: every path ends in DoorExit.
void RatioMain();

// The ratio the rule took in this run, for the end-of-call line ("20%"),
// "none" before the rule was reached or for a caller without a message count.
std::string CallRatioText();

// After the call has ended: where the drop file was to carry a change the
// activity log told of and the call ended without writing it back, one line
// more for each change, telling that the board keeps the old level.
void LogDropFileOutcome();

// The door's own inputs after start-up: the settings from the rest of the
// configuration file (closed then) and "userinfo.dat"; failures end through
// the error report.
// Under a dry run the two checks below are left to it.
void ReadRatioInputs(RatioSettings& settings, UserInfoList& list);
// The check that "userinfo.dat" can be replaced at the end, ending the call
// through the error report when it cannot; it writes nothing.
void CheckUserInfoWriteBack();
// One level change in the context and the list, as the ratio rule makes it.
void ApplyLevelChange(const LevelChange& change, UserInfoList& list);
