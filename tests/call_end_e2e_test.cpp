// Boards that stop reading the door's output the moment it ends (WWIV on its
// pseudo-terminal): the door's last bytes must have been taken before it
// ends, on a socket and on a pseudo-terminal alike.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto npos = std::string::npos;

TEST(CallEndE2E, TheGoodbyeArrivesWholeBeforeTheDoorEnds) {
    const struct {
        const char* name;
        CallerLine line;
    } cases[] = {{"socket", CallerLine::kSocket}, {"pseudo-terminal", CallerLine::kPty}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        // An exempt caller: the credits and the goodbye come right before the end.
        dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(100, 60, 12)));
        DoorOptions o;
        o.args = {"postrix.cfg", "FD"};
        o.workDir = dir.path();
        o.caller = c.line;
        DoorProcess door(o);
        ASSERT_TRUE(door.AnswerAnsiProbe());
        ASSERT_EQ(door.ReadCallerAsABoard(100ms, 30s), 0);
        const std::string& out = door.CallerOutput();
        EXPECT_NE(out.find("Questions and comments to your SysOp"), npos) << testing::PrintToString(out);
        EXPECT_NE(out.find("reloads."), npos) << testing::PrintToString(out);
        // The goodbye's last text, its colour reset and its line end.
        const std::string last = "\x1b[1;37;40m \x1b[0m\r\n";
        EXPECT_TRUE(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0)
            << testing::PrintToString(out);
    }
}

}  // namespace
