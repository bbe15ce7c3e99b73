// The real door, run the way a board runs it: the ends of start-up and the
// quiet end on a lost carrier, checked by the exit code, "JAMBEX.ERR", the
// drop file and what the sysop's terminal shows.
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/error_log.h"
#include "support/door_process.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

using namespace std::chrono_literals;
using board::Lines;

const std::string kDoorSys = CrLfLines({
    "COM1:", "19200", "8", "1", "19200", "Y", "N", "N", "N", "Mary Smith",  // 1-10
    "Town", "555-1234", "555-4321", "secret", "20", "100", "12/01/26", "3600", "60", "NG",  // 11-20
    "24", "N", "1", "1", "12-31-27", "7", "Z", "3", "4", "0",  // 21-30
    "1000", "01-01-80", "./", "./", "Jane Doe", "mary", "00:00", "Y", "N", "Y",  // 31-40
    "7", "0", "12-01-26", "14:00", "13:00", "99", "0", "10", "20", "comment",  // 41-50
    "2", "5",  // 51-52: five messages in 100 calls, below the ratio of 25
});

std::string BoardConfig(const std::string& dropLine) {
    return CrLfLines({dropLine, "Test BBS", "Jane", "Doe", "25", "low", "10", "normal", "20",
                      "great", "30", "0", "100", "0"});
}

struct StartEnd {
    const char* name;
    std::vector<std::string> args;
    const char* config;  // nullptr: no configuration file
    int code;            // logged error code, 0 for none
    int location;
    std::vector<std::string> trace;  // parts of the one trace line naming what was wrong
    // What the sysop's terminal shows on the way out, in this order: each
    // text at its row and column; row 20, column 20 is the error report's
    // message below its block letters.
    std::vector<std::pair<std::pair<int, int>, std::string>> shown;
    std::map<std::string, std::string> env = {};
    std::map<std::string, std::string> files = {};  // drop files besides DOOR.SYS
};

constexpr std::pair<int, int> kReportLine{20, 20};

// The block-letter "ERROR!" of the error screens, drawn in "#" on rows 8 to
// 14 from column 20.
bool ShowsErrorBanner(const VtScreen& screen) {
    for (int r = 8; r <= 14; ++r)
        if (screen.Row(r).substr(19, 48).find_first_not_of("# ") != std::string::npos ||
            screen.Row(r).find('#') == std::string::npos)
            return false;
    return true;
}

void PrintTo(const StartEnd& c, std::ostream* os) { *os << c.name; }

class StartEndTest : public ::testing::TestWithParam<StartEnd> {};

TEST_P(StartEndTest, EndsWithoutWriteBack) {
    const StartEnd& c = GetParam();
    TempDir board;
    board.Write("DOOR.SYS", kDoorSys);
    if (c.config) board.Write("board.cfg", c.config);
    for (const auto& [name, text] : c.files) board.Write(name, text);
    DoorOptions options{c.args, board.path(), c.env, CallerLine::kSocket};
    options.sysopTerminal = true;
    DoorProcess door(options);
    for (const auto& [at, text] : c.shown) {
        ASSERT_TRUE(SysopShows(door, 0, 25, 80, text)) << text;
        VtScreen screen(25, 80);
        screen.Feed(door.SysopOutput());
        EXPECT_EQ(screen.Row(at.first).substr(static_cast<size_t>(at.second - 1), text.size()), text)
            << screen.Dump();
        if (at == kReportLine) {
            EXPECT_TRUE(ShowsErrorBanner(screen)) << screen.Dump();
        }
    }
    EXPECT_EQ(door.Wait(30s), 0);
    EXPECT_EQ(door.CallerOutput(), "");
    EXPECT_EQ(board.Read("DOOR.SYS"), kDoorSys);
    // Every one of these ends leaves its trace; the error report's own line
    // stays beside it as it was.
    ASSERT_TRUE(board.Exists("JAMBEX.ERR"));
    const std::string log = board.Read("JAMBEX.ERR");
    EXPECT_EQ(errlog::Lines(log).size(), c.code == 0 ? 1u : 2u) << log;
    if (c.code != 0) {
        EXPECT_EQ(errlog::LoggedLocation(log, c.code), c.location) << log;
    }
    EXPECT_TRUE(errlog::OneTraceWith(log, c.trace)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Door, StartEndTest,
    ::testing::Values(
        StartEnd{"EmptyConfigurationArgument", {""}, nullptr, 0, 0,
                 {"No Configuration File Has Been Specified!", "\"\""},
                 {{kReportLine, "No Configuration File Has Been Specified!"}}},
        StartEnd{"MissingConfiguration", {"board.cfg"}, nullptr, 53, 2202,
                 {"Configuration file \"board.cfg\": File not found"},
                 {{kReportLine, "File not found  Aborting......."}}},
        StartEnd{"MissingConfigurationWithBlanks", {"my board.cfg", "FD"}, nullptr, 53, 2202,
                 {"Configuration file \"my board.cfg\""}, {{kReportLine, "File not found  Aborting......."}}},
        StartEnd{"ShortConfiguration", {"board.cfg"}, "DOOR.SYS\r\nTest BBS\r\nJane\r\n", 62, 2203,
                 {"Configuration file \"board.cfg\": fewer than four lines"},
                 {{kReportLine, "Input Past End  Aborting......."}}},
        StartEnd{"UnknownDropFileName", {"board.cfg"}, "DOOR.SYX\r\nTest BBS\r\nJane\r\nDoe\r\n", 0, 0,
                 {"Configuration ERROR!", "\"DOOR.SYX\"", "\"board.cfg\""},
                 {{{2, 1}, "Configuration ERROR!  You Must Specify The Path To One Of The Following:"},
                  {{4, 1}, "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS"}}},
        // The trace shows the path as configured, not upper-cased.
        StartEnd{"UnknownDropFileNameAsConfigured", {"board.cfg"}, "Nodes/Callers.xyz\r\nTest BBS\r\nJane\r\nDoe\r\n", 0,
                 0, {"Configuration ERROR!", "\"Nodes/Callers.xyz\"", "\"board.cfg\""},
                 {{{2, 1}, "Configuration ERROR!  You Must Specify The Path To One Of The Following:"}}},
        StartEnd{"MissingDropFile", {"board.cfg"}, "nodes/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n", 53,
                 30, {"Error reading System File!!", "\"nodes/DOOR.SYS\" not found"},
                 {{{19, 20}, "Error reading System File!!"}, {kReportLine, "File not found  Aborting......."}}},
        StartEnd{"ControlBytesInThePath", {"board.cfg"}, "a\x1b[2Jb/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n", 64,
                 30, {"Error reading System File!!", "\"a?[2Jb/DOOR.SYS\"", "Bad file name"},
                 {{kReportLine, "Bad file name  Aborting......."}}},
        StartEnd{"SerialDeviceMissing", {"board.cfg"}, "DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n", 68, 2207,
                 {"Line not usable: COM1 \"/dev/postrix-no-such-device\": Device unavailable"},
                 {{kReportLine, "Device unavailable  Aborting......."}},
                 {{"COM1", "/dev/postrix-no-such-device"}}},
        StartEnd{"ShortGtUserBbs", {"board.cfg"}, "GTUSER.BBS\r\nTest BBS\r\nJane\r\nDoe\r\n", 5, 45,
                 {"Error reading System File!!", "Illegal Function Call"},
                 {{kReportLine, "Illegal Function Call  Aborting......."}}, {},
                 {{"GTUSER.BBS", "A JOHN DOE\r\n"}}},
        StartEnd{"ShortPcboardSysBesideUsersSys", {"board.cfg"}, "USERS.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n", 0, 0,
                 {"Error reading PCBOARD.SYS", "shorter than its record"},
                 {{{1, 1}, "Error reading PCBOARD.SYS"}}, {},
                 {{"USERS.SYS", std::string(400, '\0')}, {"PCBOARD.SYS", "-1"}}}),
    [](const ::testing::TestParamInfo<StartEnd>& p) { return std::string(p.param.name); });

// A call that reaches the title screen and waits for a key there.
class CarrierTest : public ::testing::Test {
protected:
    void SetUp() override {
        board.Write("DOOR.SYS", kDoorSys);
        board.Write("board.cfg", BoardConfig("DOOR.SYS"));
        std::vector<std::string> info;
        for (int i = 1; i <= 19; ++i) info.push_back("item" + std::to_string(i));
        board.Write("userinfo.dat", CrLfLines({info[0], info[1], info[2], info[3], info[4], info[5],
                                               info[6], info[7], info[8], info[9], info[10],
                                               info[11], info[12], info[13], info[14], info[15],
                                               info[16], info[17], info[18]}));
    }
    void StartDoor() {
        DoorOptions options;
        options.args = {"board.cfg", "FD"};
        options.workDir = board.path();
        door = std::make_unique<DoorProcess>(options);
    }
    void TitleOfPages(size_t lineLength) {
        std::vector<std::string> lines(20, std::string(lineLength, 'T'));
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        board.Write("title.bbs", text);
    }
    void ExpectQuietEndWithWriteBack() {
        EXPECT_EQ(door->Wait(30s), 0);
        EXPECT_FALSE(board.Exists("JAMBEX.ERR"));
        std::string written = board.Read("DOOR.SYS");
        std::vector<std::string> lines = Lines(written);
        ASSERT_EQ(lines.size(), 52u) << written;
        EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
        EXPECT_EQ(lines[9], "Mary Smith");
        EXPECT_EQ(lines[16], "12-01-26");  // the writer's date form: the file was rewritten
        EXPECT_EQ(lines[14], "20");  // the level is decided only after the key
        EXPECT_EQ(lines[51], "5");
        EXPECT_EQ(door->CallerOutput().find("Thank You For Using"), std::string::npos);
    }

    TempDir board;
    std::unique_ptr<DoorProcess> door;
};

TEST_F(CarrierTest, CallerHangsUpWhileTheDoorWaits) {
    TitleOfPages(10);
    StartDoor();
    ASSERT_TRUE(door->WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door->CallerOutput();
    door->CloseCaller();
    ExpectQuietEndWithWriteBack();
}

TEST_F(CarrierTest, HangupSignalWhileTheDoorWaits) {
    TitleOfPages(10);
    StartDoor();
    ASSERT_TRUE(door->WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door->CallerOutput();
    door->Signal(SIGHUP);
    ExpectQuietEndWithWriteBack();
}

// Interrupt and quit from whoever sends them end the call as a hang-up does.
TEST_F(CarrierTest, InterruptAndQuitSignalsEndLikeAHangUp) {
    for (const int sig : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        board.Write("DOOR.SYS", kDoorSys);
        TitleOfPages(10);
        StartDoor();
        ASSERT_TRUE(door->WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door->CallerOutput();
        door->Signal(sig);
        ExpectQuietEndWithWriteBack();
    }
}

// The title page is far larger than the socket buffer and the caller reads
// nothing: the door is stuck sending when the line goes.
TEST_F(CarrierTest, CallerHangsUpWhileTheDoorSends) {
    TitleOfPages(60000);
    StartDoor();
    ASSERT_TRUE(door->WaitCaller(std::string(100, 'T'), 20s));
    std::this_thread::sleep_for(300ms);  // the buffer fills again and the door blocks
    door->CloseCaller();
    ExpectQuietEndWithWriteBack();
}

TEST_F(CarrierTest, HangupSignalWhileTheDoorSends) {
    TitleOfPages(60000);
    StartDoor();
    ASSERT_TRUE(door->WaitCaller(std::string(100, 'T'), 20s));
    std::this_thread::sleep_for(300ms);  // the buffer fills again and the door blocks
    door->Signal(SIGHUP);
    ExpectQuietEndWithWriteBack();
}

// A hang-up during one of the door's timed pauses ends the door at once,
// not when the pause is over: the pause after the thanks line of a caller
// at the ratio, and the one after "File Not Found!" for a title that is not
// there.
TEST_F(CarrierTest, AHangUpEndsATimedPauseAtOnce) {
    const struct {
        const char* name;
        const char* messages;  // line 52: in 100 calls, against a ratio of 25
        const char* shown;     // the line the pause follows
    } cases[] = {{"thanks line", "25", "For Your Participation!"}, {"missing title", "5", "File Not Found!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = Lines(kDoorSys);
        lines[51] = c.messages;
        board.Write("DOOR.SYS", board::Join(lines));
        StartDoor();
        ASSERT_TRUE(door->WaitCaller(c.shown, 20s)) << door->CallerOutput();
        const auto hungUp = std::chrono::steady_clock::now();
        door->CloseCaller();
        EXPECT_EQ(door->Wait(30s), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - hungUp, 1s);
        EXPECT_FALSE(board.Exists("JAMBEX.ERR"));
        EXPECT_EQ(door->CallerOutput().find("Thank You For Using"), std::string::npos);
        EXPECT_EQ(Lines(board.Read("DOOR.SYS")).size(), 52u);
        EXPECT_EQ(Lines(board.Read("DOOR.SYS"))[16], "12-01-26");  // written back
    }
}

}  // namespace
