/*
 * Checks how the lines of a drop file become text, numbers and minutes of the day, and what
 * happens when the file is not there. ReadDropLines turns bytes into a fixed number of lines, and
 * the LineValue functions and MinuteOfDay turn the text of a line into values. A number too big
 * for its field leaves its text in the shared drop image, so the order of reads matters there.
 * RequireDropFile either returns quietly or shows a notice, waits and ends the program, which the
 * tests follow on a fake clock and the local screen.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "dropfiles/drop_image.h"
#include "dropfiles/read_rules.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/supervision.h"
#include "os/clock.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "support/drop_dir_fixture.h"

using dropfile::DropItem;
using dropfile::TheDropImage;

namespace {

// Keeps a copy of the local screen as it was when the first wait began.
class SnapshotClock : public pc::FakeClock {
public:
    using pc::FakeClock::FakeClock;
    // The copy is made before the base class moves the time, and `taken` keeps later advances from
    // replacing it with a screen the error report has already drawn on.
    void Advance(std::chrono::milliseconds by) override {
        if (!taken) {
            shot = pc::Screen();
            taken = true;
        }
        pc::FakeClock::Advance(by);
    }
    bool taken = false;
    pc::TextScreen shot;
};

class ReadRules : public DropDirFixture {
protected:
    // Reads the live screen, not a snapshot; rows and columns count from 1.
    std::string RowText(int row, int col, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(pc::Screen().At(row, col + static_cast<int>(i)).ch);
        return s;
    }
};

// One text is read at both widths, so a row can show a value that overflows 16 bits only: 70000
// gives INT16_MIN and 70000.
struct ValueCase {
    const char* text;
    int16_t value16;
    int32_t value32;
};

TEST_F(ReadRules, NumbersRoundHalfToEvenAndOutOfRangeGivesMostNegative) {
    // Rounding comes before the range check: 32767.5 lies between 32767 and 32768, goes to the
    // even 32768 and so no longer fits 16 bits. Reading stops at the first character that cannot
    // belong to the number, and an exponent is not known, so 1e5 is 1. INT16_MIN is also the
    // proper value of -32768, so the result alone does not prove an overflow.
    const ValueCase cases[] = {
        {"45", 45, 45},
        {"  45  ", 45, 45},
        {"45 BAUD", 45, 45},
        {"2400 BAUD", 2400, 2400},
        {"ABC", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"0.5", 0, 0},
        {"-2.5", -2, -2},
        {"-3.5", -4, -4},
        {"2.5000001", 3, 3},
        {"2.4999999", 2, 2},
        {"-3.7", -4, -4},
        {".6", 1, 1},
        {"+7", 7, 7},
        {"0007", 7, 7},
        {"8N1", 8, 8},
        {"1e5", 1, 1},
        {"32767", 32767, 32767},
        {"-32768", -32768, -32768},
        {"32768", INT16_MIN, 32768},
        {"32767.5", INT16_MIN, 32768},
        {"-32769", INT16_MIN, -32769},
        {"70000", INT16_MIN, 70000},
        {"2147483647", INT16_MIN, INT32_MAX},
        {"2147483648", INT16_MIN, INT32_MIN},
        {"-2147483648", INT16_MIN, INT32_MIN},
        {"99999999999999999999999999", INT16_MIN, INT32_MIN},
        {"-99999999999999999999999999.5", INT16_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LineValue16(c.text), c.value16);
        EXPECT_EQ(LineValue32(c.text), c.value32);
    }
    EXPECT_EQ(LineNumber("3.5"), 4.0);
    EXPECT_EQ(LineNumber("-70000.5"), -70000.0);
    // 400 zeros go past the largest finite double, about 1.8e308, so only a lower bound is
    // checked, which infinity meets too.
    EXPECT_GT(LineNumber("1" + std::string(400, '0')), 1e300);
    EXPECT_LT(LineNumber("-1" + std::string(30, '0')), -1e29);
}

TEST_F(ReadRules, UnfitItemIsKeptUntilTheFieldIsReadAgainWithAFittingValue) {
    // The whole text is kept, not just its digits.
    EXPECT_EQ(LineValue16("70000 calls", DropItem::kTimesOn), INT16_MIN);
    EXPECT_EQ(TheDropImage().unfitItems.at(DropItem::kTimesOn), "70000 calls");
    EXPECT_EQ(LineValue32("70000", DropItem::kSecurityLevel), 70000);
    EXPECT_EQ(TheDropImage().unfitItems.count(DropItem::kSecurityLevel), 0u);
    EXPECT_EQ(LineValue16("12", DropItem::kTimesOn), 12);
    EXPECT_EQ(TheDropImage().unfitItems.count(DropItem::kTimesOn), 0u);
    // With no item named there is nothing to file the text under, so the image stays empty.
    EXPECT_EQ(LineValue16("99999"), INT16_MIN);
    EXPECT_TRUE(TheDropImage().unfitItems.empty());
}

TEST_F(ReadRules, MinuteOfDayTakesFirstAndLastTwoCharacters) {
    // The two ends may overlap or take in the colon: "9:05" gives "9:" and "05", 9 * 60 + 5 = 545,
    // while "7" serves as both hour and minute, 7 * 60 + 7 = 427.
    const std::pair<const char*, int16_t> cases[] = {
        {"13:45", 825}, {"00:00", 0}, {"23:59", 1439}, {"9:05", 545},
        {"", 0},        {"7", 427},   {"xx:yy", 0},
    };
    for (const auto& [text, minute] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MinuteOfDay(text), minute);
    }
    EXPECT_EQ(TimeOfDayText(), "14:07");
}

TEST_F(ReadRules, DropLinesAcceptEveryLineEndAndPadShortFiles) {
    const std::pair<const char*, std::string> files[] = {
        {"CR LF", "one\r\n two \r\n\r\nfour\r\n"},
        {"LF", "one\n two \n\nfour\n"},
        {"CR", "one\r two \r\rfour\r"},
        {"no final end", "one\r\n two \r\n\r\nfour"},
        {"end-of-file mark", "one\r\n two \r\n\r\nfour\r\n\x1a"},
        {"mark after last line", "one\r\n two \r\n\r\nfour\x1a"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        dir_.Write("drop.txt", bytes);
        // Asking for six lines of a four-line file fills up with empty ones; asking for two stops
        // early, and without trimming the blanks around "two" stay.
        EXPECT_EQ(ReadDropLines(dir_.File("drop.txt"), 6, true),
                  (std::vector<std::string>{"one", "two", "", "four", "", ""}));
        EXPECT_EQ(ReadDropLines(dir_.File("drop.txt"), 2, false),
                  (std::vector<std::string>{"one", " two "}));
    }
}

TEST_F(ReadRules, TrimRemovesOnlyBlanksAndKeepsInnerBytes) {
    // Trimming stops at the first byte that is not a space, so a tab or escape at either end
    // stays.
    dir_.Write("drop.txt", std::string("  \tA B\t \r\n\x1b mid\x1b \r\n   \r\n", 23));
    EXPECT_EQ(ReadDropLines(dir_.File("drop.txt"), 3, true),
              (std::vector<std::string>{"\tA B\t", "\x1b mid\x1b", ""}));
}

TEST_F(ReadRules, DropFileIsFoundWhateverTheCaseOnDisk) {
    dir_.Write("door.sys", "COM1:\r\n");
    std::string upper = dir_.path() + "/DOOR.SYS";
    EXPECT_EQ(ReadDropLines(upper, 1, true), std::vector<std::string>{"COM1:"});
    RequireDropFile(upper, 30);  // returns: the file is there
    // The missing-file notice would start at this cell, so blanks here show it was not drawn.
    EXPECT_EQ(RowText(19, 20, 5), "     ");
}

TEST_F(ReadRules, ReadingAMissingFileRaisesFileNotFound) {
    try {
        ReadDropLines(dir_.File("NOPE.SYS"), 3, true);
        // Without this a read that raises nothing would pass.
        FAIL() << "no fault";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.code, err::kFileNotFound);
    }
}

TEST_F(ReadRules, MissingDropFileShowsNoticeWaitsAndReportsError53) {
    // The error report draws over the screen afterwards, so the notice is
    // looked at when the first wait starts.
    SnapshotClock clock(pc::WallTime{2024, 3, 5, 14, 7, 30});
    pc::SetClock(&clock);
    auto start = clock.Monotonic();
    EXPECT_THROW(RequireDropFile(dir_.File("DOOR.SYS"), 30), ProgramEnd);
    EXPECT_GE(clock.Monotonic() - start, std::chrono::seconds(4));
    ASSERT_TRUE(clock.taken);
    const std::string notice = "Error reading System File!!";
    // Every cell is checked, so stray text fails as well; the 27 characters of the notice fill
    // columns 20 to 46 of row 19.
    for (int row = 1; row <= pc::kScreenRows; ++row)
        for (int col = 1; col <= pc::kScreenCols; ++col) {
            const pc::Cell& cell = clock.shot.At(row, col);
            int offset = col - 20;
            if (row == 19 && offset >= 0 && offset < static_cast<int>(notice.size())) {
                EXPECT_EQ(cell.ch, static_cast<uint8_t>(notice[static_cast<size_t>(offset)])) << col;
                EXPECT_EQ(cell.attr, 0x0C) << col;
            } else {
                EXPECT_EQ(cell.ch, ' ') << row << "," << col;
            }
        }
    std::string log = dir_.Read("JAMBEX.ERR");
    // The second argument of RequireDropFile comes back as the line in the report.
    EXPECT_NE(log.find("ERROR #  53  in Line 30  ON "), std::string::npos) << log;
}

TEST_F(ReadRules, LocalKeyEndsTheMissingFileWaitEarly) {
    // The key is queued before the call, so the wait finds it at once; the program still ends with
    // the same error.
    pc::InjectLocalKeyForTest("x");
    auto start = clock_.Monotonic();
    EXPECT_THROW(RequireDropFile(dir_.File("USERINFO.DAT"), 75), ProgramEnd);
    EXPECT_LT(clock_.Monotonic() - start, std::chrono::seconds(4));
    std::string log = dir_.Read("JAMBEX.ERR");
    EXPECT_NE(log.find("ERROR #  53  in Line 75  ON "), std::string::npos) << log;
}

}  // namespace
