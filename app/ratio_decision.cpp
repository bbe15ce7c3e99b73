/*
 * Turns counts and a level into a percentage, a set of verdicts and the level steps that follow
 * from them. DecideRatio fills in the ratio first, returns early for callers outside the rule and
 * leaves the rest to DecideLevel. That can run again on the same decision with a newer level,
 * because it rebuilds changes and finalLevel but keeps the verdicts.
 */
#include "app/ratio_decision.h"

#include "app/activity_log.h"

int16_t PostingRatio(int32_t messages, int32_t timesOn) {
    if (timesOn <= 0) return 0;
    // 64 bits keep the product from overflowing for counts above about 21 million.
    int64_t num = int64_t{messages} * 100;
    int64_t q = num / timesOn;
    // Division truncates toward zero: -1 message in 3 logons gives -33, lowered here to -34.
    if ((num % timesOn != 0) && (num < 0)) --q;  // toward minus infinity
    if (q > 32767) return 32767;
    if (q < -32768) return -32768;
    return static_cast<int16_t>(q);
}

RatioDecision DecideRatio(const RatioSettings& s, int32_t messages, int32_t timesOn,
                          int32_t securityLevel, bool messageCountKnown) {
    RatioDecision d;
    d.ratio = PostingRatio(messages, timesOn);
    d.ratioText = std::to_string(d.ratio) + "%";
    d.finalLevel = securityLevel;
    d.requiredRatio = OrDefault(s.requiredRatio, kDefaultRequiredRatio);

    int32_t reduced = OrDefault(s.reducedLevel, kDefaultReducedLevel);
    int32_t exempt = OrDefault(s.exemptLevel, kDefaultExemptLevel);
    if (!messageCountKnown) {
        // A ratio of 0 from a missing count would demote every caller.
        d.noMessageCount = true;
        d.outsideRule = true;
        return d;
    }
    // A caller exactly at the reduced level is still inside the rule; one exactly at the exempt
    // level is not.
    if (reduced > securityLevel || exempt <= securityLevel) {
        d.outsideRule = true;
        return d;
    }
    d.belowRequired = d.ratio < d.requiredRatio;
    d.excellent = d.ratio >= kExcellentRatio;
    DecideLevel(d, s, securityLevel);
    return d;
}

void DecideLevel(RatioDecision& d, const RatioSettings& s, int32_t securityLevel) {
    d.changes.clear();
    d.finalLevel = securityLevel;
    if (d.outsideRule) return;
    const int32_t reduced = OrDefault(s.reducedLevel, kDefaultReducedLevel);
    const int32_t normal = OrDefault(s.normalLevel, kDefaultNormalLevel);
    const int32_t excellentLevel = OrDefault(s.excellentLevel, kDefaultExcellentLevel);

    auto normalRule = [&] {
        if (normal > d.finalLevel) {
            d.finalLevel = normal;
            d.changes.push_back({kLogNormal, normal, s.normalName});
        }
    };
    // Tested before belowRequired: with 80 required and a ratio of 60 both verdicts are true, and
    // the level can rise but not fall.
    if (d.excellent) {
        if (excellentLevel > d.finalLevel) {
            d.finalLevel = excellentLevel;
            d.changes.push_back({kLogExcellent, excellentLevel, s.excellentName});
            // Adds a second step only when the normal level is set above the excellent one.
            normalRule();
        }
    } else if (!d.belowRequired) {
        normalRule();
    } else if (reduced < d.finalLevel) {
        d.finalLevel = reduced;
        d.changes.push_back({kLogReduced, reduced, s.reducedName});
    }
}
