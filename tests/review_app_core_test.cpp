// The credit lines of a caller outside the rule keep their own colours: the
// early exit comes before the screen colours are chosen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using board::Attr;
using board::CallerScreen;

std::vector<std::string> DoorSys(int level, int calls, int messages) {
    return {"COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER",
            "SPRINGFIELD", "555-1212", "555-1213", "SECRET", std::to_string(level),
            std::to_string(calls), "12-01-26", "3600", "60", "GR",
            "24", "N", "1,2,3", "1", "12-31-99", "5", "Z", "3", "10", "0",
            "9999", "01-01-70", "./", "./", "SAM SYSOP", "JOHNNY", "00:00", "Y", "N", "N",
            "7", "0", "12-01-26", "13:00", "12:00", "9999", "0", "100", "2000", "Likes ANSI",
            "4", std::to_string(messages)};
}

// Exempt, below the reduced level, and inside the rule (ratio reached).
TEST(AnsiCallerScreen, CreditLinesInMagentas) {
    const struct {
        int level, messages;
    } cases[] = {{100, 0}, {9, 0}, {15, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", board::Join(DoorSys(c.level, 60, c.messages)));
        board::CallResult r = board::RunCall(dir, {.answerAnsi = true, .titlePrompt = false});
        ASSERT_EQ(r.exitCode, 0);
        CallerScreen screen(r.received);
        int col = 0;
        ASSERT_EQ(screen.Find(" Postrix  v1.2", &col), 1) << screen.Dump();
        EXPECT_EQ(screen.Attr(1, col + 1), Attr(13, 0));
        ASSERT_EQ(screen.Find("Questions and comments", &col), 2) << screen.Dump();
        EXPECT_EQ(screen.Attr(2, col), Attr(5, 0));
    }
}

}  // namespace
