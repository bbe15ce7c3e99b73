/*
 * Checks the posting ratio and the level changes decided from it, using plain values without files
 * or a door context. PostingRatio turns messages and logons into a whole percentage. DecideRatio
 * first sets aside callers outside the rule, then applies the reduced, excellent and normal rules
 * and returns the changes in order with the final level.
 */
#include <gtest/gtest.h>

#include "app/activity_log.h"
#include "app/ratio_decision.h"

namespace {

// The names are fixed and only the levels vary. A number of 0 is passed on as it is, and
// DecideRatio replaces it with its default.
RatioSettings Settings(int16_t required, int16_t reduced, int16_t normal, int16_t excellent,
                       int16_t exempt) {
    RatioSettings s;
    s.requiredRatio = required;
    s.reducedName = "RESTRICTED";
    s.reducedLevel = reduced;
    s.normalName = "NORMAL";
    s.normalLevel = normal;
    s.excellentName = "EXCELLENT";
    s.excellentLevel = excellent;
    s.exemptLevel = exempt;
    return s;
}

// 29 of 100 has to give exactly 29, although 0.29 * 100 in binary floating point falls just short
// of it. For -1 of 3 the exact value is -33.3, which rounds down to -34.
TEST(PostingRatio, WholeMessagesPer100LogonsRoundedDown) {
    struct Case { int16_t messages, timesOn, ratio; } cases[] = {
        {53, 100, 53}, {1, 3, 33}, {2, 3, 66}, {29, 100, 29}, {0, 100, 0},
        {-1, 3, -34},      // toward minus infinity, not toward zero
        {5, 0, 0},         // no logons: no ratio rather than a division fault
        {5, -4, 0},
        {32767, 1, 32767}, // held within 16 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostingRatio(c.messages, c.timesOn), c.ratio) << c.messages << "/" << c.timesOn;
}

struct DecisionCase {
    const char* what;
    RatioSettings settings;
    int16_t messages, timesOn;
    int32_t level;
    bool outside, below, excellent;
    std::vector<int16_t> actions;
    int32_t finalLevel;
};

TEST(DecideRatio, RulesInTheirOrder) {
    // In the first case 12 * 100 / 60 is 20, under the required 25, so level 15 drops to 10. With
    // both raises, level 10 goes to 15 and then to 20. Reaching 50 blocks the normal rule when the
    // excellent level brings no gain: a caller at level 25 stays there with ratio 60, but rises to
    // 30 with ratio 40.
    const DecisionCase cases[] = {
        {"below the ratio is reduced", Settings(25, 10, 20, 20, 100), 12, 60, 15, false, true,
         false, {kLogReduced}, 10},
        {"ratio equal to the requirement counts as reached", Settings(25, 10, 30, 40, 100), 25,
         100, 15, false, false, false, {kLogNormal}, 30},
        {"50 or more takes the excellent rule even above the requirement",
         Settings(60, 10, 20, 30, 100), 55, 100, 15, false, true, true,
         {kLogExcellent}, 30},
        {"excellent then normal", Settings(10, 5, 20, 15, 100), 60, 100, 10, false, false, true,
         {kLogExcellent, kLogNormal}, 20},
        {"excellent not above the level skips the normal rule", Settings(10, 5, 30, 20, 100), 60,
         100, 25, false, false, true, {}, 25},
        {"the same caller at ratio 40 is raised to normal", Settings(10, 5, 30, 20, 100), 40, 100,
         25, false, false, false, {kLogNormal}, 30},
        {"a caller at the reduced level keeps it", Settings(25, 10, 20, 20, 100), 1, 100, 10,
         false, true, false, {}, 10},
        {"exempt caller", Settings(25, 10, 20, 20, 0), 0, 100, 100, true, false, false, {}, 100},
        {"below the reduced level is outside the rule", Settings(25, 0, 20, 20, 0), 0, 100, 9,
         true, false, false, {}, 9},
        {"settings of 0 take their defaults", Settings(0, 0, 0, 0, 0), 5, 100, 15, false, true,
         false, {kLogReduced}, 10},
        {"no logons gives ratio 0", Settings(10, 5, 20, 20, 100), 7, 0, 15, false, true, false,
         {kLogReduced}, 5},
    };
    for (const auto& c : cases) {
        RatioDecision d = DecideRatio(c.settings, c.messages, c.timesOn, c.level);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d.outsideRule, c.outside);
        EXPECT_EQ(d.belowRequired, c.below);
        EXPECT_EQ(d.excellent, c.excellent);
        // Collected in order, so the comparison also fails if the right changes come in the wrong
        // sequence.
        std::vector<int16_t> actions;
        for (const auto& ch : d.changes) actions.push_back(ch.action);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(d.finalLevel, c.finalLevel);
    }
}

// A drop file without a message count: the caller who would be reduced (or
// raised) is left alone, whatever the count field holds.
TEST(DecideRatio, NoMessageCountIsOutsideTheRule) {
    // With 60 logons these counts give 0% and 100%, which would move level 15 down to 10 or up to
    // 20 if they were used.
    for (int16_t messages : {int16_t{0}, int16_t{60}}) {
        SCOPED_TRACE(messages);
        RatioDecision d = DecideRatio(Settings(25, 10, 20, 20, 100), messages, 60, 15, false);
        EXPECT_TRUE(d.outsideRule);
        EXPECT_TRUE(d.noMessageCount);
        EXPECT_FALSE(d.belowRequired);
        EXPECT_TRUE(d.changes.empty());
        EXPECT_EQ(d.finalLevel, 15);
    }
    // The last argument defaults to true, so the same caller counts as having a message count when
    // it is left out.
    EXPECT_FALSE(DecideRatio(Settings(25, 10, 20, 20, 100), 0, 60, 15).noMessageCount);
}

TEST(DecideRatio, ChangesCarryTheNamesAndDefaultedLevels) {
    RatioDecision d = DecideRatio(Settings(10, 5, 20, 15, 100), 60, 100, 10);
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(d.changes.size(), 2u);
    EXPECT_EQ(d.changes[0].name, "EXCELLENT");
    EXPECT_EQ(d.changes[0].level, 15);
    EXPECT_EQ(d.changes[1].name, "NORMAL");
    EXPECT_EQ(d.changes[1].level, 20);
    EXPECT_EQ(d.ratioText, "60%");

    // 1 of 3 is 33%, below the required 50, so the caller is reduced.
    RatioDecision r = DecideRatio(Settings(50, 0, 0, 0, 0), 1, 3, 15);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].level, 10);  // reduced level read as 0 means 10
    EXPECT_EQ(r.ratioText, "33%");
    // With a required ratio of 0 the result reports the default of 10 that was used instead.
    EXPECT_EQ(DecideRatio(Settings(0, 0, 0, 0, 0), 1, 3, 15).requiredRatio, 10);
}

}  // namespace
