// The ratio flow run by the real door: a DOOR.SYS caller on a socket.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

using board::Attr;
using board::CallerScreen;
using board::Join;
using board::Lines;

std::vector<std::string> DoorSys(const std::string& level, const std::string& timesOn,
                                 const std::string& messages) {
    std::vector<std::string> l(52);
    l[0] = "COM1:";
    l[1] = "38400";
    l[2] = "8";
    l[3] = "2";
    l[4] = "38400";
    l[5] = "Y";
    l[9] = "JANE POSTER";
    l[14] = level;
    l[15] = timesOn;
    l[16] = "12-01-26";
    l[18] = "60";
    l[19] = "GR";
    l[32] = "";
    l[43] = "13:00";
    l[51] = messages;
    return l;
}

DoorOptions FdCall(const TempDir& dir) {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    return o;
}

void WriteBoard(const TempDir& dir, const std::vector<std::string>& doorSys) {
    board::Settings s;
    s.reducedName = "restricted";
    s.normalName = "normal";
    s.excellentName = "excellent";
    dir.Write("postrix.cfg", board::ConfigText("door.sys", s));
    dir.Write("DOOR.SYS", Join(doorSys));
    dir.Write("userinfo.dat", CrLfLines({"JANE POSTER", "38400", "", "", "", "", "", "", "", "",
                                         "", "NORMAL", "", "", "", "", "", "", ""}));
    dir.Write("title.scr", "\x1b[1;33mTITLE SCREEN FOR ANSI CALLERS\r\n");
    dir.Write("title.bbs", "TITLE SCREEN FOR PLAIN CALLERS\r\n");
}

TEST(RatioFlowE2E, CallerBelowTheRatioIsReducedAndEverythingIsWrittenBack) {
    TempDir dir;
    WriteBoard(dir, DoorSys("15", "60", "12"));
    DoorProcess door(FdCall(dir));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 15s)) << door.CallerOutput();
    EXPECT_NE(door.CallerOutput().find("TITLE SCREEN FOR ANSI CALLERS"), std::string::npos);
    door.SendCaller("\r");
    ASSERT_EQ(door.Wait(30s), 0) << door.CallerOutput();
    const std::string& out = door.CallerOutput();
    EXPECT_NE(out.find(" Your Current Posting Ratio Is: 20% "), std::string::npos);
    EXPECT_NE(out.find("To Qualify For More Access You Must Increase Your Post Ratio By     "),
              std::string::npos);
    EXPECT_NE(out.find("\x1b[12;70f\x1b[1;33;41m 5% \x1b[0m"), std::string::npos) << out;
    EXPECT_NE(out.find("For Access To Certain Areas Of The Test Board BBS!"), std::string::npos);

    std::vector<std::string> written = Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);  // no main or general directory, but 52 lines read
    EXPECT_EQ(written[14], "10");    // level reduced
    EXPECT_EQ(Lines(dir.Read("userinfo.dat"))[11], "RESTRICTED");
    std::vector<std::string> log = Lines(dir.Read("ACTIVITY.002"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("      # POSTRIX [20%] executed at ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "      # Users access level has been reduced to RESTRICTED (10) ");
}

TEST(RatioFlowE2E, ExemptCallerIsLeftAloneButLogged) {
    TempDir dir;
    WriteBoard(dir, DoorSys("100", "60", "0"));
    DoorProcess door(FdCall(dir));
    ASSERT_TRUE(door.AnswerAnsiProbe());
    ASSERT_EQ(door.Wait(30s), 0) << door.CallerOutput();
    EXPECT_EQ(door.CallerOutput().find("Posting Ratio Is"), std::string::npos);
    EXPECT_EQ(Lines(dir.Read("DOOR.SYS"))[14], "100");
    EXPECT_EQ(Lines(dir.Read("userinfo.dat"))[11], "NORMAL");
    EXPECT_EQ(Lines(dir.Read("ACTIVITY.002")).size(), 1u);
}

TEST(RatioFlowE2E, BoardEndingALocalCallIsAQuietEndWithTheDropFileWrittenBack) {
    TempDir dir;
    std::vector<std::string> doorSys = DoorSys("15", "60", "12");
    doorSys[0] = "COM0:";  // a local call: no line to lose, only the signal tells
    WriteBoard(dir, doorSys);
    dir.Write("title.scr", std::string(200, 'x'));  // wait at the title prompt
    // Without FD: with it, the inherited line would be served as a caller's.
    DoorOptions o = FdCall(dir);
    o.args = {"postrix.cfg"};
    DoorProcess door(o);
    auto start = std::chrono::steady_clock::now();
    // The door waits at the title prompt (30 s); the board ends it after a moment.
    while (dir.Read("DOOR.SYS") == Join(doorSys) &&
           std::chrono::steady_clock::now() - start < 2s) {
        door.WaitCaller("never sent on a local call", 200ms);
    }
    door.Signal(SIGTERM);
    ASSERT_EQ(door.Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    std::vector<std::string> written = Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], "15");  // ended before the decision
    EXPECT_EQ(door.CallerOutput(), "");
}

// The sysop's level keys during the title count: the rule's steps act on the
// level they leave. A caller at the reduced level raised by one is reduced
// to it (with the "reduced" line and the level's name); one taken down to
// it keeps it, with neither.
TEST(RatioFlowE2E, TheRuleActsOnTheLevelTheSysopsKeysLeft) {
    const struct {
        const char* name;
        int level;
        std::string keys;
        int sysopLevel;  // shown on the status line once the keys have acted
        bool reduced;
    } cases[] = {
        {"raised above the reduced level", 10, "\x1b[C", 11, true},
        {"taken down to the reduced level", 12, "\x1b[D\x1b[D", 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", Join(board::DoorSysLines(c.level, 60, 12)));  // 20 %, below 25
        DoorOptions o = FdCall(dir);
        o.sysopTerminal = true;
        DoorProcess door(o);
        ASSERT_TRUE(door.AnswerAnsiProbe());
        ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s)) << door.CallerOutput();
        door.SendSysop(c.keys);
        ASSERT_TRUE(SysopShows(door, 0, 25, 80, "Sec(0)=" + std::to_string(c.sysopLevel)));
        door.SendCaller("\r");
        ASSERT_EQ(door.Wait(30s), 0);

        EXPECT_EQ(Lines(dir.Read("DOOR.SYS")).at(14), "10");
        EXPECT_EQ(board::LevelName(dir), c.reduced ? "RESTRICTED" : board::kOldLevelName);
        const std::vector<std::string> log = board::ActivityLog(dir, "ACTIVITY.001");
        std::vector<std::string> expected = {log.at(0)};
        if (c.reduced) expected.push_back(board::ChangeLine("reduced", "RESTRICTED", 10));
        EXPECT_EQ(log, expected);
    }
}

// The credit lines of a caller outside the rule keep their own colours: the
// early exit comes before the screen colours are chosen. An ANSI caller,
// exempt, below the reduced level, and inside the rule (ratio reached).
TEST(AnsiCallerScreen, CreditLinesInMagentas) {
    const struct {
        int level, messages;
    } cases[] = {{100, 0}, {9, 0}, {15, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(c.level, 60, c.messages)));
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
