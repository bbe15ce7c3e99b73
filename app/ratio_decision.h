// The ratio rule as a pure function: from the caller's counts, level and the
// settings to the ratio, the screens to show and the level changes to make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ratio_settings.h"

constexpr int16_t kExcellentRatio = 50;

// One access change, in the order it is made; each writes one activity line.
struct LevelChange {
    int16_t action;   // kLogReduced, kLogExcellent or kLogNormal
    int32_t level;    // the new level
    std::string name;  // the new item 12 of the user-information list
};

struct RatioDecision {
    int16_t ratio = 0;       // whole messages per 100 logons
    std::string ratioText;   // "33%"
    int16_t requiredRatio = 0;  // after its default
    bool outsideRule = false;   // below the reduced level, at/above the exempt level, or no count
    bool noMessageCount = false;  // the drop file carries no message count: outside the rule
    bool notInUserBase = false;   // the board's user base does not hold the caller: outside the rule
    bool belowRequired = false; // shortfall screen, title file, reduce rule
    bool excellent = false;     // ratio of 50 or more
    std::vector<LevelChange> changes;
    int32_t finalLevel = 0;
};

// messages * 100 / timesOn rounded toward minus infinity; 0 when timesOn is
// 0 or less; held within 16 bits. The counts are 32-bit: a board's base
// holds more than a drop file's 16-bit field.
int16_t PostingRatio(int32_t messages, int32_t timesOn);

// messageCountKnown false: the drop file has no count to take a ratio from,
// so the caller is left alone like an exempt one. The changes are the ones
// the rule would make to securityLevel (see DecideLevel).
RatioDecision DecideRatio(const RatioSettings& settings, int32_t messages, int32_t timesOn,
                          int32_t securityLevel, bool messageCountKnown = true);

// The level steps of the rule (excellent, normal, reduce) for a caller at
// securityLevel, into d.changes and d.finalLevel; none for a caller outside
// the rule. The call applies them to the level as it stands after the
// title, which the sysop's keys may have changed since the decision.
void DecideLevel(RatioDecision& d, const RatioSettings& settings, int32_t securityLevel);
