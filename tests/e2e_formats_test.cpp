// One call per drop-file format, run the way a board runs the door: the board
// writes its files, starts the real binary with the caller on a socket (or a
// pseudo-terminal) and "FD", the caller answers the ANSI probe or not and
// presses ENTER at the title; afterwards the board finds its drop file
// written back (or left alone), "userinfo.dat" and the activity log.
//
// Only DOOR.SYS (also under USERINFO.DAT) and USERS.SYS carry a message
// count; a caller of every other format is left outside the rule: the credit
// lines, the level as it was, the "executed" line only.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/pcboard_files.h"
#include "support/temp_dir.h"

namespace {

using board::Attr;
using board::CallerScreen;
using board::CallPlan;
using board::LevelName;
using board::Lines;
constexpr auto npos = std::string::npos;

// Minutes from the logon minute to now, as the door's time accounting counts them.
int MinutesSince(int logonMinute) { return (board::WallMinute() - logonMinute + 1440) % 1440; }

bool Within(int value, int low, int high) { return value >= low && value <= high; }

// The bytes of `actual` equal `original` except at the offsets listed.
void ExpectOnlyChanged(const std::string& actual, const std::string& original,
                       const std::set<size_t>& changed) {
    ASSERT_EQ(actual.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
        if (!changed.count(i)) {
            ASSERT_EQ(actual[i], original[i]) << "byte " << i;
        }
}

// The lines of `actual` equal `original` except those listed (1-based).
void ExpectOnlyLinesChanged(const std::vector<std::string>& actual,
                            const std::vector<std::string>& original, const std::set<size_t>& changed) {
    ASSERT_EQ(actual.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
        if (!changed.count(i + 1)) {
            EXPECT_EQ(actual[i], original[i]) << "line " << i + 1;
        }
}

// An ANSI caller's screen after the ratio screen: the standing line on row
// 10 on red (below the requirement) or blue.
void ExpectStandingLine(const std::string& received, const std::string& ratioText, bool below) {
    CallerScreen screen(received);
    int col = 0;
    const std::string line = " Your Current Posting Ratio Is: " + ratioText + " ";
    ASSERT_EQ(screen.Find(line, &col), 10) << screen.Row(10);
    EXPECT_EQ(screen.Attr(10, col), Attr(14, below ? 4 : 1));
    EXPECT_EQ(screen.Find("For Access To Certain Areas Of The Test Board BBS!"), 7);
}

void ExpectActivity(const TempDir& dir, const std::string& name, const std::string& ratioText,
                    const std::vector<std::string>& changes) {
    std::vector<std::string> log = board::ActivityLog(dir, name);
    ASSERT_EQ(log.size(), 1 + changes.size()) << name;
    EXPECT_TRUE(board::IsExecutedLine(log[0], ratioText)) << log[0];
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(log[i + 1], changes[i]);
}

const std::string kReduced = board::ChangeLine("reduced", "RESTRICTED", 10);

// A caller whose drop file carries no message count: no title, no ratio
// screen, the credit lines and the goodbye; "userinfo.dat" as it was and the
// "executed" line only.
void ExpectLeftAlone(const board::CallResult& r, const TempDir& dir, const std::string& activityLog) {
    EXPECT_EQ(r.received.find("Posting Ratio"), npos);
    EXPECT_EQ(r.received.find(board::kTitleScrMark), npos);
    EXPECT_EQ(r.received.find(board::kTitleBbsMark), npos);
    CallerScreen screen(r.received);
    EXPECT_EQ(screen.Find(" Postrix  v1.2"), 1) << screen.Dump();
    EXPECT_NE(screen.Find("Thank You For Using Postrix"), 0);
    EXPECT_EQ(dir.Read("userinfo.dat"), board::UserInfoText());
    ExpectActivity(dir, activityLog, "0%", {});
}

TEST(DropFileFormat, PcboardSysCallerKeepsTheLevelWithoutAMessageCount) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node1/pcboard.sys");
    const std::string sys = fixture::PcboardSys().str();  // node 3, 75 minutes left, logon 10:00
    const std::string users = fixture::UserFile(fixture::UserRecord());  // level 20, 60 calls
    dir.Write("node1/PCBOARD.SYS", sys);
    dir.Write("node1/PCBOARD.DAT", fixture::PcboardDat("main/USERS"));
    dir.Write("main/USERS", users);

    const int usedBefore = MinutesSince(600);
    board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    const int usedAfter = MinutesSince(600);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectLeftAlone(r, dir, "ACTIVITY.003");

    // The caller's record keeps its level, and every other byte.
    EXPECT_EQ(dir.Read("main/USERS"), users);
    const std::string written = dir.Read("node1/PCBOARD.SYS");
    ExpectOnlyChanged(written, sys, {54, 55, 109, 110});
    EXPECT_TRUE(Within(fixture::I16At(written, 109), 74, 75)) << fixture::I16At(written, 109);
    EXPECT_TRUE(Within(fixture::I16At(written, 54), usedBefore, usedAfter + 1));
}

TEST(DropFileFormat, UsersSysCallerWithFiftyIsRaisedToExcellent) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node1/users.sys");
    // 30 messages in 60 calls at level 20; 70000 messages read, more than
    // the door holds, must come back as the board wrote them.
    const std::string usersSys = fixture::UsersSys().I32(254, 30).str();
    const std::string sys = fixture::PcboardSys().str();
    const std::string users = fixture::UserFile(fixture::UserRecord());
    dir.Write("node1/USERS.SYS", usersSys);
    dir.Write("node1/PCBOARD.SYS", sys);
    dir.Write("node1/PCBOARD.DAT", fixture::PcboardDat("main/USERS"));
    dir.Write("main/USERS", users);

    board::CallResult r = board::RunCall(dir, {.answerAnsi = true, .titlePrompt = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    EXPECT_EQ(r.received.find(board::kTitleScrMark), npos);
    ExpectStandingLine(r.received, "50%", false);
    EXPECT_EQ(CallerScreen(r.received).Find("Thank You JOHN Q PUBLIC For Your Excellent Participation!"),
              12);

    const std::string written = dir.Read("node1/USERS.SYS");
    ExpectOnlyChanged(written, usersSys, {134, 135, 136, 137, 138, 139, 145, 146});
    EXPECT_EQ(fixture::I16At(written, 145), 30);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(written[134])) && written[136] == ':' &&
                written[139] == ' ')
        << written.substr(134, 6);
    std::string expected = users;
    expected[400 + 107] = 30;
    EXPECT_EQ(dir.Read("main/USERS"), expected);
    ExpectOnlyChanged(dir.Read("node1/PCBOARD.SYS"), sys, {54, 55, 109, 110});

    EXPECT_EQ(LevelName(dir), "EXCELLENT");
    ExpectActivity(dir, "ACTIVITY.003", "50%", {board::ChangeLine("increased", "EXCELLENT", 30)});
}

// DOOR.SYS in the board's node directory, naming a general directory that
// holds the title files and the activity log. The caller is on a pty.
TEST(DropFileFormat, DoorSysCallerAtTheRatioIsRaisedToNormal) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node2/DOOR.SYS");
    dir.Write("gen/title.scr", "\x1b[2JTITLE FROM THE GENERAL DIRECTORY\r\n");
    // 15 messages in 60 calls: 25, the required ratio; node 2, the board's
    // and the general directory its own.
    std::vector<std::string> doorSys = board::DoorSysLines(15, 60, 15);
    doorSys[3] = "2";
    doorSys[32] = "main/";
    doorSys[33] = "gen/";
    dir.Write("node2/DOOR.SYS", board::Join(doorSys));

    board::CallResult r = board::RunCall(dir, {.titlePrompt = false, .line = CallerLine::kPty});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectStandingLine(r.received, "25%", false);
    EXPECT_EQ(CallerScreen(r.received).Find("Thank You JOHN CALLER For Your Participation!"), 12);

    std::vector<std::string> written = Lines(dir.Read("node2/DOOR.SYS"));
    ExpectOnlyLinesChanged(written, doorSys, {15, 19});
    EXPECT_EQ(written[14], "20");
    EXPECT_TRUE(written[18] == "60" || written[18] == "59") << written[18];
    EXPECT_EQ(LevelName(dir), "NORMAL");
    ExpectActivity(dir, "gen/ACTIVITY.002", "25%", {board::ChangeLine("increased", "NORMAL", 20)});
    EXPECT_FALSE(dir.Exists("ACTIVITY.002"));
}

TEST(DropFileFormat, UserInfoDatIsWrittenBackAndItsDoorSysLeftAlone) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node4/USERINFO.DAT");
    std::vector<std::string> doorSys(52);
    doorSys[0] = "COM1:";
    doorSys[1] = "19200";
    doorSys[3] = "4";
    doorSys[9] = "MARY POSTER";
    doorSys[14] = "30";  // level
    doorSys[15] = "40";  // calls
    doorSys[18] = "90";
    doorSys[51] = "4";  // messages: 10%
    const std::string doorSysText = board::Join(doorSys);
    dir.Write("node4/DOOR.SYS", doorSysText);
    const std::vector<std::string> userInfo = {
        "MARY POSTER", "2400", "X3", "N", "Y", "13:05 12-01-26", "X7", "45", "X9", "2",
        "0", "SILVER", "0", "X14", "MARY", "X16", "0", "0", "11-30-26"};
    dir.Write("node4/USERINFO.DAT", board::Join(userInfo));

    board::CallResult r = board::RunCall(dir, {.answerAnsi = false});  // a plain caller
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    EXPECT_NE(r.received.find(board::kTitleBbsMark), npos);
    EXPECT_NE(r.received.find(" Your Current Posting Ratio Is: 10% "), npos);

    // The minutes come from USERINFO.DAT; the new level name goes only into
    // the door's own list, not into a USERINFO.DAT in another directory.
    std::vector<std::string> written = Lines(dir.Read("node4/USERINFO.DAT"));
    ExpectOnlyLinesChanged(written, userInfo, {8});
    EXPECT_TRUE(written[7] == "45" || written[7] == "44") << written[7];
    EXPECT_EQ(dir.Read("node4/DOOR.SYS"), doorSysText);
    EXPECT_EQ(LevelName(dir), "RESTRICTED");
    ExpectActivity(dir, "ACTIVITY.004", "10%", {kReduced});
}

TEST(DropFileFormat, CallInfoBbsCallerKeepsTheLevelWithoutAMessageCount) {
    TempDir dir;
    board::WriteDoorFiles(dir, "NODE5/CALLINFO.BBS");
    std::vector<std::string> callInfo = {
        "JOHN Q PUBLIC", "3", "SPRINGFIELD, IL", "40", "50", "COLOR", "SECRET", "117", "15",
        "X10", "10:00 12-01-26", "1,2,3", "2", "1024", "120", "16", "217-555-0100",
        "07/03/93 21:10", "N", "Z", "03-01-94", "60", "24", "X24", "5", "9", "X27", "REMOTE",
        "COM1", "01-15-70", "38400", "X32", "V.42BIS/MNP5", "X34", "5", "X36"};
    dir.Write("NODE5/CALLINFO.BBS", board::Join(callInfo));

    const int usedBefore = MinutesSince(600);
    board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    const int usedAfter = MinutesSince(600);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectLeftAlone(r, dir, "ACTIVITY.005");

    // Minutes left and minutes used change; the level and the speed code stay.
    std::vector<std::string> written = Lines(dir.Read("NODE5/CALLINFO.BBS"));
    ExpectOnlyLinesChanged(written, callInfo, {5, 9});
    EXPECT_EQ(written[3], "40");
    EXPECT_TRUE(written[4] == "50" || written[4] == "49") << written[4];
    EXPECT_TRUE(Within(std::stoi(written[8]), usedBefore, usedAfter + 1)) << written[8];
}

TEST(DropFileFormat, ChainTxtCallerIsLeftAloneAndNothingIsWrittenBack) {
    TempDir dir;
    board::WriteDoorFiles(dir, "chain.txt");
    const std::string chain = board::Join({
        "117", "JOHNNY", "JOHN Q PUBLIC", "", "30", "M", "0", "12/01/26", "80", "24", "40", "",
        "", "1", "1", "3600", "/bbs/", "/bbs/files/", "/bbs/log", "19200", "1", "Test Board",
        "SAM SYSOP", "36000", "120", "100", "3", "2000", "9"});
    dir.Write("CHAIN.TXT", chain);

    board::CallResult r = board::RunCall(dir, {.answerAnsi = false, .titlePrompt = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectLeftAlone(r, dir, "ACTIVITY.001");
    EXPECT_EQ(dir.Read("CHAIN.TXT"), chain);
}

TEST(DropFileFormat, DorInfoDefCallerKeepsTheLevelOnTheNodeOfItsName) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node2/dorinfo2.def");
    std::vector<std::string> dorInfo = {"THE TEST BOARD", "SAM", "SYSOP", "COM2", "19200 BAUD,N,8,1",
                                        "0", "JOHN", "PUBLIC", "SPRINGFIELD, IL", "1", " 35", " 60",
                                        "MNP"};
    dir.Write("node2/DORINFO2.DEF", board::Join(dorInfo));

    board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectLeftAlone(r, dir, "ACTIVITY.002");

    // The two numbers keep their sign blank; only the minutes change.
    std::vector<std::string> written = Lines(dir.Read("node2/DORINFO2.DEF"));
    ExpectOnlyLinesChanged(written, dorInfo, {12});
    EXPECT_EQ(written[10], " 35");
    EXPECT_TRUE(written[11] == " 60" || written[11] == " 59") << written[11];
}

// SFDOORS.DAT says the caller has ANSI: the caller gets the colour credits
// without answering the probe.
TEST(DropFileFormat, SfDoorsDatAnsiCallerKeepsTheLevelWithoutAnsweringTheProbe) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node6/SFDOORS.DAT");
    std::vector<std::string> sfDoors = {
        "117", "JOHN Q PUBLIC", "SECRET", "JOHN", "9600", "1", "40", "0", "X9", "TRUE",
        "25", "5", "9", "90", "52200", "0", "X17", "X18", "X19", "X20", "FALSE", "X22", "X23",
        "6", "0", "2", "1024", "120", "2000", "9000", "217-555-0100", "SPRINGFIELD, IL"};
    dir.Write("node6/SFDOORS.DAT", board::Join(sfDoors));

    board::CallResult r = board::RunCall(dir, {.answerAnsi = false, .titlePrompt = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectLeftAlone(r, dir, "ACTIVITY.006");
    EXPECT_NE(r.received.find("\x1b[1;35"), npos);  // the credit colour

    std::vector<std::string> written = Lines(dir.Read("node6/SFDOORS.DAT"));
    ExpectOnlyLinesChanged(written, sfDoors, {7});
    EXPECT_TRUE(written[6] == "40" || written[6] == "39") << written[6];
    EXPECT_EQ(written[10], "25");
}

// GTUSER.BBS takes its port and node from the configuration file's lines 5
// and 6 and is not written back.
TEST(DropFileFormat, GtUserBbsCallerIsLeftAloneOnTheConfiguredNode) {
    TempDir dir;
    board::WriteDoorFiles(dir, "gtuser.bbs", {}, {"2", "4"});
    const std::string logon = board::ClockText(board::WallMinute());
    // Level code Z is 27; 60 and 45 minutes allowed.
    const std::string gtUser = std::string("Z JOHN PUBLIC 19200 ANSI 12-01-26 60 45 ") + logon + "\r\n";
    dir.Write("GTUSER.BBS", gtUser);

    board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    ExpectLeftAlone(r, dir, "ACTIVITY.004");
    EXPECT_EQ(dir.Read("GTUSER.BBS"), gtUser);
}

// TRIBBS.SYS: a caller below the reduced level is left alone. Its ANSI switch
// gives positioned text but, without graphics, no colour.
TEST(DropFileFormat, TriBbsSysCallerBelowTheReducedLevelIsLeftAlone) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node7/TRIBBS.SYS");
    std::vector<std::string> triBbs = {"117", "JOHN Q PUBLIC", "SECRET", "9", "N", "Y", "45",
                                       "217-555-0100", "SPRINGFIELD, IL", "01-15-70", "7", "2",
                                       "2400", "19200", "Y", "N", "THE RATIO BOARD", "JANE SYSOP"};
    dir.Write("node7/TRIBBS.SYS", board::Join(triBbs));

    board::CallResult r = board::RunCall(dir, {.answerAnsi = false, .titlePrompt = false});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    EXPECT_EQ(r.received.find("Posting Ratio"), npos);
    EXPECT_EQ(r.received.find("\x1b[1;35;"), npos);  // no credit colour
    CallerScreen screen(r.received);
    EXPECT_EQ(screen.Find(" Postrix  v1.2"), 1) << screen.Row(1);
    EXPECT_NE(screen.Find("Thank You For Using Postrix"), 0);

    std::vector<std::string> written = Lines(dir.Read("node7/TRIBBS.SYS"));
    ExpectOnlyLinesChanged(written, triBbs, {7});
    EXPECT_TRUE(written[6] == "45" || written[6] == "44") << written[6];
    EXPECT_EQ(dir.Read("userinfo.dat"), board::UserInfoText());
    ExpectActivity(dir, "ACTIVITY.007", "0%", {});
}

}  // namespace
