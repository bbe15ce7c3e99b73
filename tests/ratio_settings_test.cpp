/*
 * Checks how the settings list and the user list become values, and how the user list is written
 * back. The settings tests pass raw text through a temporary file and a text reader, so line
 * splitting, item splitting and number conversion are exercised together; another test drives the
 * number conversion and the list reader directly. The user list tests read a file, rewrite it in
 * place and compare the bytes. Items are matched by position, so a wrongly split line would shift
 * the ones after it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app/list_reader.h"
#include "app/ratio_settings.h"
#include "os/files.h"
#include "support/temp_dir.h"

namespace {

// Writes the bytes exactly as given, so a test chooses its own line ends. A second call in the
// same directory replaces the file, which is fine because the settings are returned by value.
RatioSettings ReadFrom(const TempDir& dir, const std::string& text) {
    dir.Write("settings", text);
    pc::TextFile file(dir.File("settings"));
    return ReadRatioSettings(&file);
}

TEST(RatioSettings, OnePerLineOrSharingLines) {
    TempDir dir;
    RatioSettings a = ReadFrom(dir, CrLfLines({"25", "restricted", "10", "Normal", "20",
                                               "Excellent", "30", "0", "100", "1"}));
    // Commas separate the first three items and spaces separate the three numbers; the result must
    // equal the one-per-line form.
    RatioSettings b = ReadFrom(dir, CrLfLines({"25,restricted,10", "Normal", "20", "Excellent",
                                               "30 0 100", "1"}));
    for (const RatioSettings* s : {&a, &b}) {
        EXPECT_EQ(s->requiredRatio, 25);
        EXPECT_EQ(s->reducedName, "RESTRICTED");
        EXPECT_EQ(s->reducedLevel, 10);
        EXPECT_EQ(s->normalName, "NORMAL");
        EXPECT_EQ(s->normalLevel, 20);
        EXPECT_EQ(s->excellentName, "EXCELLENT");
        EXPECT_EQ(s->excellentLevel, 30);
        EXPECT_EQ(s->exemptLevel, 100);
        EXPECT_EQ(s->activityLogOn, 1);
    }
}

// The text reader's line rules: a lone CR ends a line only in a file without LF.
TEST(RatioSettings, ALoneCrEndsALineOnlyInAFileWithoutLf) {
    TempDir dir;
    // If the CR ended a line here, "level" would be read as the reduced level, giving 0, and the
    // later items would move down by one.
    const RatioSettings lf = ReadFrom(dir, "25\nlow\rlevel\n10\nNormal\n20\n");
    EXPECT_EQ(lf.reducedName, "LOW\rLEVEL");
    EXPECT_EQ(lf.reducedLevel, 10);
    EXPECT_EQ(lf.normalLevel, 20);
    const RatioSettings cr = ReadFrom(dir, "25\rlow\r10\rNormal\r20\r");
    EXPECT_EQ(cr.reducedName, "LOW");
    EXPECT_EQ(cr.reducedLevel, 10);
    EXPECT_EQ(cr.normalLevel, 20);
}

TEST(RatioSettings, NamesTrimmedAndUpperCasedNumbersConverted) {
    TempDir dir;
    // The quotes keep the comma inside one name; unquoted, it would end the item and shift the
    // levels after it. &H0A is hexadecimal for 10.
    RatioSettings s = ReadFrom(dir, "ten\r\n   low level   \r\n&H0A\r\n\"Quoted, Name\"  \r\n"
                                    "19.5\r\nx\r\n20.5\r\n");
    EXPECT_EQ(s.requiredRatio, 0);  // letters read as 0, so the default applies
    EXPECT_EQ(s.reducedName, "LOW LEVEL");
    EXPECT_EQ(s.reducedLevel, 10);
    EXPECT_EQ(s.normalName, "QUOTED, NAME");
    EXPECT_EQ(s.normalLevel, 20);      // halves go to the even neighbour
    EXPECT_EQ(s.excellentName, "X");
    // 20.5 tells the rounding rules apart: half-up would give 21, while 19.5 gives 20 under both.
    EXPECT_EQ(s.excellentLevel, 20);
    // The file ended before the last three items: they stay 0.
    EXPECT_EQ(s.reservedNumber, 0);
    EXPECT_EQ(s.exemptLevel, 0);
    EXPECT_EQ(s.activityLogOn, 0);
}

// The optional eleventh item: absent in a ten-item file, read when there,
// on its own line or sharing the tenth's.
TEST(RatioSettings, ClosingPauseIsTheOptionalEleventhItem) {
    TempDir dir;
    const auto ten = CrLfLines({"25", "Low", "10", "Normal", "20", "Excellent", "30", "0", "100", "1"});
    EXPECT_EQ(ReadFrom(dir, ten).closingPause, 0);
    EXPECT_EQ(ReadFrom(dir, ten + "12\r\n").closingPause, 12);
    RatioSettings shared = ReadFrom(dir, CrLfLines({"25", "Low", "10", "Normal", "20", "Excellent", "30", "0", "100",
                                                    "1,7"}));
    EXPECT_EQ(shared.activityLogOn, 1);
    EXPECT_EQ(shared.closingPause, 7);
}

TEST(RatioSettings, NoFileGivesAllZero) {
    RatioSettings s = ReadRatioSettings(nullptr);
    EXPECT_EQ(s.requiredRatio, 0);
    EXPECT_EQ(s.reducedName, "");
}

// The conversion keeps fractions and stops at the first character that doesn't fit, so "12abc" is
// 12. Hexadecimal is taken as a signed 16-bit value, which makes &HFFFF -1.
TEST(ListNumberValue, Forms) {
    struct Case { const char* text; double value; } cases[] = {
        {"45", 45}, {"-7", -7}, {"+3", 3}, {"2.5", 2.5}, {"&H1F", 31}, {"&o17", 15},
        {"&HFFFF", -1}, {"abc", 0}, {"", 0}, {"12abc", 12}, {".5", 0.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ListNumberValue(c.text), c.value) << c.text;
    // ReadNumber rounds to a whole number and clamps to the signed 16-bit range instead of
    // wrapping: 99999 becomes 32767.
    ListReader r("99999,-99999,3.5\r\n");
    EXPECT_EQ(r.ReadNumber(), 32767);
    EXPECT_EQ(r.ReadNumber(), -32768);
    EXPECT_EQ(r.ReadNumber(), 4);
}

// The list is indexed from 1, so list[12] is the twelfth item.
TEST(UserInfoList, ReadingRulesAndRewrite) {
    TempDir dir;
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "item" + std::to_string(i) + "\r\n";
    text += "  \"NAME, WITH COMMA\"  \r\n";  // item 12
    // One line carries two items, so from here item numbers run one ahead of line numbers.
    text += "two,texts\r\n";                  // items 13 and 14
    text += "   padded   \r\n";               // item 15
    text += "\r\n";                           // item 16, empty
    // Items 20 to 22 lie beyond the nineteen that are kept, so the rewrite must drop them.
    for (int i = 17; i <= 22; ++i) text += "item" + std::to_string(i) + "\n";  // LF ends too
    dir.Write("userinfo.dat", text);

    UserInfoList list = ReadUserInfoList(dir.File("userinfo.dat"));
    EXPECT_EQ(list[11], "item11");
    EXPECT_EQ(list[12], "NAME, WITH COMMA");
    EXPECT_EQ(list[13], "two");
    EXPECT_EQ(list[14], "texts");
    EXPECT_EQ(list[15], "padded");
    EXPECT_EQ(list[16], "");
    EXPECT_EQ(list[17], "item17");
    EXPECT_EQ(list[19], "item19");

    list[12] = "RESTRICTED";
    WriteUserInfoList(dir.File("userinfo.dat"), list);
    std::string expected;
    // "two" and "texts" shared a line when read but are written on separate lines.
    for (int i = 1; i <= 19; ++i) expected += list[i] + "\r\n";
    EXPECT_EQ(dir.Read("userinfo.dat"), expected);  // 19 lines, no quotes, cut after item 19
}

TEST(UserInfoList, MissingOrShortFileGivesEmptyItemsAndIsRewrittenWhole) {
    TempDir dir;
    // The file doesn't exist yet; reading it yields empty items, not a failure.
    UserInfoList missing = ReadUserInfoList(dir.File("userinfo.dat"));
    for (int i = 1; i <= 19; ++i) EXPECT_EQ(missing[i], "");

    dir.Write("userinfo.dat", "JOHN DOE\r\n14400\r\n");
    UserInfoList shortList = ReadUserInfoList(dir.File("userinfo.dat"));
    EXPECT_EQ(shortList[1], "JOHN DOE");
    EXPECT_EQ(shortList[2], "14400");
    EXPECT_EQ(shortList[3], "");
    WriteUserInfoList(dir.File("userinfo.dat"), shortList);
    std::string expected = "JOHN DOE\r\n14400\r\n";
    // Seventeen blank lines pad the two items to nineteen, so a later reader still finds each item
    // at its own position.
    for (int i = 3; i <= 19; ++i) expected += "\r\n";
    EXPECT_EQ(dir.Read("userinfo.dat"), expected);
}

}  // namespace
