// The caller's standing for the ratio rule: the posts and logons from the
// drop file, or from the board's own user base when the settings name one,
// and the record there that a new level is written into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ratio_decision.h"
#include "app/ratio_settings.h"
#include "userbase/user_base.h"

struct CallerStanding {
    ub::UserBaseSetting base;  // no board: the drop file alone
    ub::CallerKeys keys;
    ub::BaseCaller caller;
    int32_t posts = 0;
    int32_t logons = 0;
    bool countKnown = false;   // there is a count to take a ratio from
    bool notInBase = false;    // a base is named but the caller is not in it
    std::string postsFrom;     // where the counts were read
    std::string logonsFrom;
};

// Ends the door, with the trace, when the UserBase setting cannot be used
// (an unknown kind, a directory without the board's files, a board that
// would overwrite the change).
void RequireUsableUserBase(const RatioSettings& settings);

// The counts (and, for a board whose base keeps the door's level, the
// caller's level in door.securityLevel). A caller the base does not hold
// is noted in the error log; the call goes on with the caller outside the
// rule.
CallerStanding ReadCallerStanding(const RatioSettings& settings);

// The rule for this standing: outside it when the caller is not in the base.
RatioDecision DecideStanding(const RatioSettings& settings, const CallerStanding& standing);

// Writes the decided level into the base, if the rule changed it (on a
// board whose level is the door's own property, for every caller the rule
// measures); a write that fails is noted in the error log and changes
// nothing. False only
// when there was a level to write and the base did not take it.
bool WriteStandingLevel(const CallerStanding& standing, const RatioDecision& decision, const RatioSettings& settings);

// The name of the level the rule leaves the caller at: the last change's,
// or the standing's own (excellent, normal, reduced) when nothing changed.
std::string StandingName(const RatioDecision& decision, const RatioSettings& settings);

// --check's warnings on the level names a board's access rule cannot hold
// (ENiGMA's PV[postrix_level,NAME] takes no blank), each saying what the
// call will do.
std::vector<std::string> LevelNameWarnings(const CallerStanding& standing, const RatioSettings& settings);
