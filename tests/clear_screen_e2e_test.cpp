// The caller's client is often xterm-like (PuTTY, telnet in a terminal),
// where clearing the screen leaves the cursor where it was. The door's
// screens must still start at the top: its title file, sent as it is,
// begins wherever the clear left the cursor.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

using namespace std::chrono_literals;

TEST(ClearScreenOnXtermLikeClient, TheTitleAndItsPromptStartFromTheTop) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
    // A title without a clear of its own, as many are drawn.
    dir.Write("title.scr", "FIRST TITLE LINE\r\nSECOND TITLE LINE\r\n");

    // The board's menu is still on the caller's screen: the cursor stands on row 13.
    VtScreen caller(24, 80);
    for (int i = 1; i <= 12; ++i) caller.Feed("BOARD MENU LINE " + std::to_string(i) + "\r\n");
    ASSERT_EQ(caller.cursorRow, 13);

    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s)) << door.CallerOutput();
    caller.Feed(door.CallerOutput());

    EXPECT_EQ(caller.Row(1).substr(0, 17), "FIRST TITLE LINE ") << caller.Dump();
    EXPECT_EQ(caller.Row(2).substr(0, 18), "SECOND TITLE LINE ") << caller.Dump();
    for (int r = 3; r <= 20; ++r) EXPECT_EQ(caller.Row(r), std::string(80, ' ')) << r << "\n" << caller.Dump();
    EXPECT_EQ(caller.Row(21).substr(25, 27), "PRESS [ANY] KEY TO CONTINUE") << caller.Dump();

    door.SendCaller("\r");
    ASSERT_EQ(door.Wait(30s), 0);
}

}  // namespace
