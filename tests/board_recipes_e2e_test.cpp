// One call per Linux board, set up as the sysop guide's recipe for that board
// sets it up: the board's example configuration (examples/boards/), the door
// run as postrix-node.sh runs it (node directory as the current one, PCBNODE
// set, "FD", the caller on a pseudo-terminal), and DOOR.SYS shaped as that
// board writes it: its file-name case, its line ends, its line 1, the lines
// it leaves empty and what it puts on lines 33, 34 and 52. What comes back is
// checked as the board would look at it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto npos = std::string::npos;
constexpr int kNode = 1;

// The board example's lines after line 1, up to the ten settings: the
// closing pause after them only waits for a key at the end of the call.
std::vector<std::string> ExampleLinesAfterDropPath(const std::string& boardName) {
    std::ifstream in(std::string(POSTRIX_SOURCE_DIR) + "/examples/boards/" + boardName + ".cfg");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    EXPECT_GE(lines.size(), 14u) << boardName;
    if (lines.size() < 14) return {};
    return {lines.begin() + 1, lines.begin() + 14};
}

// board::DoorSysLines with no password, directories or comment (lines 14,
// 33, 34 and 50 empty); each board's test puts its own shape over it (index
// 0 is line 1).
std::vector<std::string> DoorSysLines(const std::map<int, std::string>& board) {
    std::vector<std::string> l = board::DoorSysLines(20, 40, 0);
    for (const int n : {14, 33, 34, 50}) l.at(static_cast<size_t>(n - 1)).clear();
    for (const auto& [n, v] : board) l.at(static_cast<size_t>(n - 1)) = v;
    return l;
}

std::string JoinWith(const std::vector<std::string>& lines, const std::string& eol) {
    std::string out;
    for (const auto& l : lines) out += l + eol;
    return out;
}

// The door's side of the set-up: door/postrix.cfg from the board's example
// with line 1 moved into the test directory, and the node's directory.
void WriteDoor(const TempDir& dir, const std::string& boardName, const std::string& dropPattern) {
    std::vector<std::string> cfg = {dir.path() + "/" + dropPattern};
    for (const auto& l : ExampleLinesAfterDropPath(boardName)) cfg.push_back(l);
    dir.Write("door/postrix.cfg", JoinWith(cfg, "\n"));
    dir.Write("door/node1/userinfo.dat", board::UserInfoText());
}

void WriteTitles(const TempDir& dir, const std::string& where) {
    dir.Write(where + "title.scr", std::string("\x1b[2J") + board::kTitleScrMark + "\r\n");
    dir.Write(where + "title.bbs", std::string(board::kTitleBbsMark) + "\r\n");
}

// Runs the door as postrix-node.sh does. The caller answers the ANSI probe
// when one comes and presses ENTER at the title prompt if told to.
board::CallResult RunAsNodeWrapper(const TempDir& dir, bool probeExpected, bool titlePrompt) {
    board::CallPlan plan;
    plan.answerAnsi = probeExpected;
    plan.titlePrompt = titlePrompt;
    plan.line = CallerLine::kPty;
    plan.args = {dir.File("door/postrix.cfg"), "FD"};
    plan.workDir = dir.File("door/node1");
    // Every board here runs node 1, and these tests run side by side: no
    // watch socket, so no door finds another one's in its way.
    plan.env = {{"PCBNODE", std::to_string(kNode)}, {"POSTRIX_NO_WATCH", "1"}};
    return board::RunCall(dir, plan);
}

// The door writes back every line the board wrote, each as read unless
// listed as changed.
void ExpectLinesKept(const std::vector<std::string>& written, const std::vector<std::string>& original,
                     const std::set<size_t>& changed) {
    ASSERT_EQ(written.size(), original.size());
    for (size_t n = 1; n <= original.size(); ++n)
        if (!changed.count(n)) {
            EXPECT_EQ(written[n - 1], original[n - 1]) << "line " << n;
        }
}

// Item 12 of the node directory's "userinfo.dat": the new level's name.
std::string NodeLevelName(const TempDir& dir) {
    return board::Lines(dir.Read("door/node1/userinfo.dat")).at(11);
}

void ExpectActivity(const TempDir& dir, const std::string& name, const std::string& ratioText,
                    const std::vector<std::string>& changes) {
    const std::vector<std::string> log = board::ActivityLog(dir, name);
    ASSERT_EQ(log.size(), 1 + changes.size()) << name;
    EXPECT_TRUE(board::IsExecutedLine(log[0], ratioText)) << log[0];
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(log[i + 1], changes[i]);
}

std::string Standing(const std::string& ratioText) {
    return " Your Current Posting Ratio Is: " + ratioText + " ";
}

// Synchronet: DOOR.SYS (52 lines) in upper case in the node directory, LF
// line ends for a native door, "COM1:", line 33 the node directory, line 34
// the data directory (the door's general directory), line 52 the caller's
// posts. The board reads lines 15, 23, 25, 29, 30 and 42 back.
TEST(BoardRecipe, SynchronetReadsTheReducedLevelBackFromDoorSys) {
    TempDir dir;
    WriteDoor(dir, "synchronet", "sbbs/node%PCBNODE%/DOOR.SYS");
    WriteTitles(dir, "sbbs/data/");
    const std::vector<std::string> doorSys = DoorSysLines({
        {15, "50"}, {16, "40"}, {33, dir.path() + "/sbbs/node1/"}, {34, dir.path() + "/sbbs/data/"},
        {42, "120"}, {52, "4"}});  // 4 posts in 40 logons: 10, below 25
    dir.Write("sbbs/node1/DOOR.SYS", JoinWith(doorSys, "\n"));

    board::CallResult r = RunAsNodeWrapper(dir, true, true);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("door/node1/JAMBEX.ERR"));
    EXPECT_NE(r.received.find(board::kTitleScrMark), npos) << "title from line 34's directory";
    EXPECT_NE(r.received.find(Standing("10%")), npos);

    const std::vector<std::string> written = board::Lines(dir.Read("sbbs/node1/DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], "10");  // below 90: the board takes it
    // The lines the board reads back besides the level come back as it wrote them.
    ExpectLinesKept(written, doorSys, {15, 19});
    EXPECT_EQ(NodeLevelName(dir), "RESTRICTED");
    ExpectActivity(dir, "sbbs/data/ACTIVITY.001", "10%", {board::ChangeLine("reduced", "RESTRICTED", 10)});
}

// WWIV: door.sys in lower case in the instance's temp directory, LF line
// ends, "COM1" with no colon, line 33 the data directory, 34 the gfiles
// directory, 51 the chains run, 52 the messages posted. The board reads no
// drop file back. Run here without wwiv-postrix.sh, which would add the
// colon: the door reads the call as local, and as FD gives it the line, it
// serves the person on that line as a caller and notes that in JAMBEX.ERR.
TEST(BoardRecipe, WwivDoorSysCountsItsMessagesAndComesBackWhole) {
    TempDir dir;
    WriteDoor(dir, "wwiv", "wwiv/e/%PCBNODE%/temp/DOOR.SYS");
    const std::string gfiles = dir.path() + "/wwiv/gfiles/";
    WriteTitles(dir, "wwiv/gfiles/");
    const std::vector<std::string> doorSys = DoorSysLines({
        {1, "COM1"}, {14, "X"}, {15, "30"}, {16, "60"}, {33, dir.path() + "/wwiv/data/"}, {34, gfiles},
        {51, "12"}, {52, "30"}});  // 30 messages in 60 logons: 50, excellent
    dir.Write("wwiv/e/1/temp/door.sys", JoinWith(doorSys, "\n"));

    board::CallResult r = RunAsNodeWrapper(dir, true, false);
    ASSERT_EQ(r.exitCode, 0);
    const board::CallerScreen screen(r.received);
    int col = 0;
    ASSERT_EQ(screen.Find(Standing("50%"), &col), 10) << screen.Dump();
    EXPECT_EQ(screen.Attr(10, col), board::Attr(14, 1));  // blue: at or above the requirement
    EXPECT_EQ(screen.Find("Thank You JOHN CALLER For Your Excellent Participation!"), 12) << screen.Dump();

    const std::vector<std::string> errorLog = board::Lines(dir.Read("door/node1/JAMBEX.ERR"));
    ASSERT_EQ(errorLog.size(), 1u);
    EXPECT_NE(errorLog[0].find("local call on an inherited line"), npos) << errorLog[0];

    const std::vector<std::string> written = board::Lines(dir.Read("wwiv/e/1/temp/door.sys"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], "50");  // the excellent level of the WWIV example
    ExpectLinesKept(written, doorSys, {15, 19});
    EXPECT_EQ(NodeLevelName(dir), "EXCELLENT");
    ExpectActivity(dir, "wwiv/gfiles/ACTIVITY.001", "50%", {board::ChangeLine("increased", "EXCELLENT", 50)});
}

// WWIV writes its gfiles directory on line 34 without a closing slash: it is
// the directory of the title files and the activity log all the same, for
// the call and for the dry run.
TEST(BoardRecipe, WwivGfilesDirectoryWithoutItsSlash) {
    TempDir dir;
    WriteDoor(dir, "wwiv", "wwiv/e/%PCBNODE%/temp/DOOR.SYS");
    WriteTitles(dir, "wwiv/gfiles/");
    const std::vector<std::string> doorSys = DoorSysLines({
        {1, "COM1"}, {15, "30"}, {16, "60"}, {33, dir.path() + "/wwiv/data"}, {34, dir.path() + "/wwiv/gfiles"},
        {52, "6"}});  // 6 messages in 60 logons: 10, below 25
    dir.Write("wwiv/e/1/temp/door.sys", JoinWith(doorSys, "\n"));

    board::CallResult r = RunAsNodeWrapper(dir, true, true);
    ASSERT_EQ(r.exitCode, 0);
    const board::CallerScreen title(r.received.substr(0, r.received.find("PRESS [ANY] KEY")));
    EXPECT_EQ(title.Find(board::kTitleScrMark), 1) << title.Dump();
    EXPECT_EQ(r.received.find("File Not Found!"), npos);
    ExpectActivity(dir, "wwiv/gfiles/ACTIVITY.001", "10%", {board::ChangeLine("reduced", "RESTRICTED", 10)});
    EXPECT_EQ(board::Lines(dir.Read("wwiv/e/1/temp/door.sys")).at(33), dir.path() + "/wwiv/gfiles");

    DoorProcess check({{"--check", dir.File("door/postrix.cfg"), "FD"}, dir.File("door/node1"),
                       {{"PCBNODE", std::to_string(kNode)}}, CallerLine::kPipes});
    EXPECT_EQ(check.Wait(30s), 0);
    const std::string& report = check.CallerOutput();
    EXPECT_EQ(report.find("missing"), npos) << report;
    EXPECT_NE(report.find("/wwiv/gfiles/title.scr"), npos) << report;
    EXPECT_NE(report.find("/wwiv/gfiles/ACTIVITY.001"), npos) << report;
}

// Envy, Talisman and Magicka: door.sys in lower case in <temp path>/<node>/, CR LF
// line ends, "COM1:", lines 33 and 34 empty (so the general directory is the
// door's own), line 52 always "0". Talisman's older version writes 999 on
// line 19. Neither reads anything back; the door still reduces a caller
// whose count is 0, and writes that into door.sys.
struct ZeroCountBoard {
    const char* example;
    const char* dropPattern;
    const char* dropFile;
    const char* minutesLeft;
};

void PrintTo(const ZeroCountBoard& b, std::ostream* os) { *os << b.example; }
std::string ZeroCountBoardName(const ::testing::TestParamInfo<ZeroCountBoard>& p) { return p.param.example; }

class ZeroCountBoardRecipe : public ::testing::TestWithParam<ZeroCountBoard> {};

TEST_P(ZeroCountBoardRecipe, CallerWithTheBoardsZeroCountIsReduced) {
    const ZeroCountBoard& b = GetParam();
    TempDir dir;
    WriteDoor(dir, b.example, b.dropPattern);
    WriteTitles(dir, "door/node1/");
    const std::vector<std::string> doorSys = DoorSysLines({{15, "20"}, {16, "50"}, {19, b.minutesLeft}});
    dir.Write(b.dropFile, JoinWith(doorSys, "\r\n"));

    board::CallResult r = RunAsNodeWrapper(dir, true, true);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("door/node1/JAMBEX.ERR"));
    EXPECT_NE(r.received.find(board::kTitleScrMark), npos);
    EXPECT_NE(r.received.find(Standing("0%")), npos);

    const std::vector<std::string> written = board::Lines(dir.Read(b.dropFile));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], "10");
    ExpectLinesKept(written, doorSys, {15, 19});
    EXPECT_EQ(NodeLevelName(dir), "RESTRICTED");
    ExpectActivity(dir, "door/node1/ACTIVITY.001", "0%", {board::ChangeLine("reduced", "RESTRICTED", 10)});
}

INSTANTIATE_TEST_SUITE_P(
    BoardRecipe, ZeroCountBoardRecipe,
    ::testing::Values(ZeroCountBoard{"envy", "envy/temp/%PCBNODE%/DOOR.SYS", "envy/temp/1/door.sys", "60"},
                      ZeroCountBoard{"talisman", "talisman/temp/%PCBNODE%/DOOR.SYS",
                                     "talisman/temp/1/door.sys", "999"},
                      ZeroCountBoard{"magicka", "magicka/node%PCBNODE%/DOOR.SYS", "magicka/node1/door.sys", "60"}),
    ZeroCountBoardName);

// ENiGMA½: DOOR.SYS as named in drop/node<N>/, CR LF, "COM1:", the legacy
// level 30 for a user, DOS paths on lines 33 and 34 (so no title file is
// found), fixed times (15360 seconds, 256 minutes), line 52 "0". The board
// reads nothing back and deletes the file; its example writes no activity log.
TEST(BoardRecipe, EnigmaCallerIsShownARatioOfZero) {
    TempDir dir;
    WriteDoor(dir, "enigma", "enigma-bbs/drop/node%PCBNODE%/DOOR.SYS");
    const std::vector<std::string> doorSys = DoorSysLines({
        {15, "30"}, {16, "25"}, {18, "15360"}, {19, "256"}, {33, "X:\\MAIN\\"}, {34, "X:\\GEN\\"}});
    dir.Write("enigma-bbs/drop/node1/DOOR.SYS", JoinWith(doorSys, "\r\n"));

    board::CallResult r = RunAsNodeWrapper(dir, true, true);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.received.find("File Not Found!"), npos);
    EXPECT_NE(r.received.find(Standing("0%")), npos);

    const std::vector<std::string> written = board::Lines(dir.Read("enigma-bbs/drop/node1/DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], "10");
    ExpectLinesKept(written, doorSys, {15, 19});
    EXPECT_EQ(NodeLevelName(dir), "RESTRICTED");
    EXPECT_FALSE(dir.Exists("door/node1/ACTIVITY.001"));
    EXPECT_FALSE(dir.Exists("door/node1/X:\\GEN\\ACTIVITY.001"));
}

// Mystic: DOOR.SYS in temp<N> under its root; its case, line ends and values
// are not known, so the DOS shape (upper case, CR LF, lines 33 and 34 empty)
// and the Linux one (LF) are both run, with a real count on line 52.
class MysticRecipe : public ::testing::TestWithParam<const char*> {};

std::string LineEndName(const ::testing::TestParamInfo<const char*>& p) {
    return p.param[0] == '\r' ? "CrLf" : "Lf";
}

TEST_P(MysticRecipe, CallerAtTheRatioIsRaisedToNormal) {
    TempDir dir;
    WriteDoor(dir, "mystic", "mystic/temp%PCBNODE%/DOOR.SYS");
    WriteTitles(dir, "door/node1/");
    const std::vector<std::string> doorSys = DoorSysLines({{15, "15"}, {16, "60"}, {52, "15"}});  // 25
    dir.Write("mystic/temp1/DOOR.SYS", JoinWith(doorSys, GetParam()));

    board::CallResult r = RunAsNodeWrapper(dir, true, false);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("door/node1/JAMBEX.ERR"));
    EXPECT_NE(r.received.find(Standing("25%")), npos);
    EXPECT_NE(r.received.find("Thank You JOHN CALLER For Your Participation!"), npos);

    const std::vector<std::string> written = board::Lines(dir.Read("mystic/temp1/DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[14], "20");
    ExpectLinesKept(written, doorSys, {15, 19});
    EXPECT_EQ(NodeLevelName(dir), "NORMAL");
}

INSTANTIATE_TEST_SUITE_P(BoardRecipe, MysticRecipe, ::testing::Values("\r\n", "\n"), LineEndName);

// The board's sysop, at the board's sysop level, is left alone by every
// example: the credits, the level and its name as they were, no change in
// the activity log; on a board whose count is always 0 as on any other.
struct SysopLevel {
    const char* example;
    const char* dropPattern;
    const char* dropFile;
    int level;
};

void PrintTo(const SysopLevel& b, std::ostream* os) { *os << b.example; }

class SysopOfTheBoard : public ::testing::TestWithParam<SysopLevel> {};

TEST_P(SysopOfTheBoard, IsExempt) {
    const SysopLevel& b = GetParam();
    TempDir dir;
    WriteDoor(dir, b.example, b.dropPattern);
    WriteTitles(dir, "door/node1/");
    const std::vector<std::string> doorSys =
        DoorSysLines({{15, std::to_string(b.level)}, {16, "80"}, {52, "0"}});
    dir.Write(b.dropFile, JoinWith(doorSys, "\r\n"));

    board::CallResult r = RunAsNodeWrapper(dir, true, false);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.received.find("Posting Ratio"), npos) << "the sysop is measured";
    EXPECT_EQ(board::Lines(dir.Read(b.dropFile)).at(14), std::to_string(b.level));
    EXPECT_EQ(NodeLevelName(dir), board::kOldLevelName);
}

INSTANTIATE_TEST_SUITE_P(
    BoardRecipe, SysopOfTheBoard,
    ::testing::Values(SysopLevel{"synchronet", "sbbs/node%PCBNODE%/DOOR.SYS", "sbbs/node1/DOOR.SYS", 90},
                      SysopLevel{"wwiv", "wwiv/e/%PCBNODE%/temp/DOOR.SYS", "wwiv/e/1/temp/door.sys", 255},
                      SysopLevel{"mystic", "mystic/temp%PCBNODE%/DOOR.SYS", "mystic/temp1/DOOR.SYS", 99},
                      SysopLevel{"enigma", "enigma-bbs/drop/node%PCBNODE%/DOOR.SYS",
                                 "enigma-bbs/drop/node1/DOOR.SYS", 100},
                      SysopLevel{"envy", "envy/temp/%PCBNODE%/DOOR.SYS", "envy/temp/1/door.sys", 99},
                      SysopLevel{"talisman", "talisman/temp/%PCBNODE%/DOOR.SYS", "talisman/temp/1/door.sys", 99},
                      SysopLevel{"magicka", "magicka/node%PCBNODE%/DOOR.SYS", "magicka/node1/door.sys", 99}),
    [](const ::testing::TestParamInfo<SysopLevel>& p) { return std::string(p.param.example); });

}  // namespace
