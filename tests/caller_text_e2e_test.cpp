// Texts a caller supplies (the name the board copied into the drop file) are
// shown on the sysop's screen as characters: an escape sequence in a name is
// never carried out by the door's console, so it cannot rewrite the status
// lines the sysop relies on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto npos = std::string::npos;

TEST(CallerText, AnEscapeSequenceInTheNameLeavesTheStatusLinesAlone) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::string name = "\x1b[24;1HSec(0)=255 SPOOF";
    // 30 messages in 60 calls: the excellent thank-you, which names the caller.
    std::vector<std::string> doorSys = board::DoorSysLines(15, 60, 30);
    doorSys[9] = name;
    dir.Write("DOOR.SYS", board::Join(doorSys));
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_EQ(door.Wait(30s), 0);
    ASSERT_NE(door.CallerOutput().find("Participation!"), npos) << door.CallerOutput();

    // The sysop's terminal as the door left it: scrolled up one line by the
    // shell's line below it.
    const board::CallerScreen sysop(door.SysopOutput());
    // The thank-you shows the name's bytes where it stands.
    EXPECT_EQ(sysop.Find("[24;1HSec(0)=255 SPOOF For Your Excellent Participation!"), 11) << sysop.Dump();
    // The status lines are the door's own: node and speed at the start of
    // the first, the level as last drawn on the second.
    EXPECT_EQ(sysop.Row(23).substr(0, 11), "1 (38400E) ") << sysop.Dump();
    EXPECT_EQ(sysop.Row(24).substr(0, 24), "G (12-01-26)  Sec(0)=15 ") << sysop.Dump();
    EXPECT_EQ(sysop.Row(24).find("255"), npos);
}

}  // namespace
