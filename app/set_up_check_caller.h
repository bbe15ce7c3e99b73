// The dry run's look at the caller: the line a call would serve them on,
// what the drop file says of them, their record in the board's user base,
// and the decision the rule makes for them.
#pragma once

#include <string>

#include "app/caller_standing.h"
#include "app/ratio_decision.h"
#include "app/ratio_settings.h"
#include "app/set_up_check_report.h"
#include "framework/command_line.h"

// The caller's line as a call would open it, and whether it can be opened.
struct CallerLineCheck {
    std::string text;
    bool usable = true;
};

CallerLineCheck CheckCallerLine(const CommandLine& line);

// The "Caller:" block.
void ReportCaller(const CallerStanding& standing);

// The caller's record in the board's user base, and what a call would
// change there; the base was read read-only. Nothing without a user base.
void ReportUserBase(const CallerStanding& st, const RatioDecision& d, const RatioSettings& settings);

// What the caller's record in the board's user base says that the call
// will not do as the sysop means (not the caller, a name that is no text,
// every count 0, and what the base itself noted), as warnings: the call runs
// all the same, with the effect each names.
void WarnAboutUserBase(SetUpCheck& c, const CallerStanding& st);

// The "Decision:" block.
void ReportDecision(const RatioDecision& d, const RatioSettings& settings, const UserInfoList& list,
                    const CallerStanding& standing);
