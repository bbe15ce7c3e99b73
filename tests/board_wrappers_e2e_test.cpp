// The board wrapper examples/boards/postrix-node.sh run as a board runs it
// (its path and the node number, the caller on standard input and output),
// with the real door beside it, on PATH, under the prefix it was installed
// in, or nowhere: it finds the door or says why not, and a node directory
// it makes gets the title files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto npos = std::string::npos;

std::string SourceFile(const std::string& name) {
    std::ifstream in(std::string(POSTRIX_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tools the wrappers use, linked into dir: a PATH of these alone.
void MakeTools(const std::string& dir) {
    std::filesystem::create_directories(dir);
    for (const char* tool : {"dirname", "mkdir", "cp", "date", "rm", "sed"})
        ASSERT_EQ(::symlink(("/usr/bin/" + std::string(tool)).c_str(), (dir + "/" + tool).c_str()), 0) << tool;
}

struct Place {
    const char* name;
    const char* scriptDir;  // where the sysop put the wrapper and postrix.cfg
    const char* door;       // where the door is (a link to the built one); "": nowhere
    const char* pathDir;    // put on PATH; "": PATH holds /usr/bin and /bin only
    const char* titles;     // where the title files are
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

class NodeWrapper : public ::testing::TestWithParam<Place> {};

TEST_P(NodeWrapper, FindsTheDoorOrSaysWhy) {
    const Place& p = GetParam();
    TempDir dir;
    const std::string scriptDir = p.scriptDir;
    const std::string script = dir.File(scriptDir + "/postrix-node.sh");
    dir.Write(scriptDir + "/postrix-node.sh", SourceFile("examples/boards/postrix-node.sh"));
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    dir.Write(scriptDir + "/postrix.cfg", board::ConfigText(dir.File("drop/%PCBNODE%/door.sys")));
    dir.Write(std::string(p.titles) + "/title.scr", std::string("\x1b[2J") + board::kTitleScrMark + "\r\n");
    dir.Write(std::string(p.titles) + "/title.bbs", std::string(board::kTitleBbsMark) + "\r\n");
    // As Envy writes it: lines 33 and 34 empty, so the titles come from the
    // node's directory; 0 messages in 50 calls, below the ratio.
    std::vector<std::string> doorSys = board::DoorSysLines(20, 50, 0);
    doorSys[32].clear();
    doorSys[33].clear();
    dir.Write("drop/1/door.sys", board::Join(doorSys));
    if (*p.door != '\0') {
        std::filesystem::create_directories(std::filesystem::path(dir.File(p.door)).parent_path());
        ASSERT_EQ(::symlink(POSTRIX_BINARY, dir.File(p.door).c_str()), 0);
    }

    DoorOptions o;
    o.program = script;
    o.args = {"1"};
    o.workDir = dir.path();
    // Sealed from a door installed on this machine: a PATH of the tools the
    // script uses and no other place to look in.
    const std::string tools = dir.File("tools");
    std::filesystem::create_directories(tools);
    MakeTools(tools);
    o.env = {{"POSTRIX_NO_WATCH", "1"}, {"POSTRIX_BIN_DIRS", ""}, {"PATH", tools}};
    if (*p.pathDir != '\0') o.env["PATH"] = dir.File(p.pathDir) + ":" + tools;
    o.stderrPath = dir.File("board.log");
    DoorProcess door(o);

    if (*p.door == '\0') {
        EXPECT_EQ(door.Wait(20s), 127);
        // Nothing where the board may pass it to the caller: the note is in
        // the node's error log, in the door's own form.
        EXPECT_EQ(dir.Read("board.log"), "");
        EXPECT_EQ(door.CallerOutput(), "");
        const std::string log = dir.Read(scriptDir + "/node1/JAMBEX.ERR");
        EXPECT_NE(log.find("Jambex: postrix-node.sh: cannot find the door: no postrix beside this script (" +
                           dir.File(scriptDir) + "), on PATH"),
                  npos)
            << log;
        EXPECT_NE(log.find("set POSTRIX to the door's path ON "), npos) << log;
        return;
    }
    ASSERT_TRUE(door.AnswerAnsiProbe(20s)) << dir.Read("board.log");
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s)) << door.CallerOutput();
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(30s), 0);
    EXPECT_NE(door.CallerOutput().find(board::kTitleScrMark), npos) << "the title from the new node directory";
    EXPECT_EQ(dir.Read(scriptDir + "/node1/title.bbs"), std::string(board::kTitleBbsMark) + "\r\n");
    EXPECT_EQ(board::Lines(dir.Read("drop/1/door.sys"))[14], "10");
    EXPECT_EQ(dir.Read("board.log"), "");
}

INSTANTIATE_TEST_SUITE_P(
    BoardWrapper, NodeWrapper,
    ::testing::Values(Place{"Beside", "doors/postrix", "doors/postrix/postrix", "", "doors/postrix"},
                      Place{"OnPath", "doors/postrix", "opt/bin/postrix", "opt/bin", "doors/postrix"},
                      // Run where cmake --install put it; the titles are the
                      // installed examples'.
                      Place{"Installed", "prefix/share/doc/postrix/examples/boards", "prefix/bin/postrix", "",
                            "prefix/share/doc/postrix/examples"},
                      Place{"Nowhere", "doors/postrix", "", "", "doors/postrix"}),
    [](const ::testing::TestParamInfo<Place>& p) { return std::string(p.param.name); });

// What the wrappers do besides running the door, and that none of it
// reaches standard output or error, which a board may pass to the caller.
struct Errand {
    const char* name;
    const char* script;                // under examples/boards
    std::vector<std::string> args;
    bool titles;                       // title files beside the script
    bool checkNextCall;                // check-next-call beside the script
    int exitCode;
    std::string note;                  // a part of the one JAMBEX.ERR line, in errorLog; empty: no log
    const char* errorLog;              // under the script's directory
};

void PrintTo(const Errand& e, std::ostream* os) { *os << e.name; }

class WrapperErrand : public ::testing::TestWithParam<Errand> {};

TEST_P(WrapperErrand, WritesNothingWhereTheCallerMaySeeIt) {
    const Errand& e = GetParam();
    TempDir dir;
    for (const char* name : {"postrix-node.sh", "wwiv-postrix.sh"}) {
        dir.Write(std::string("door/") + name, SourceFile(std::string("examples/boards/") + name));
        ASSERT_EQ(::chmod(dir.File(std::string("door/") + name).c_str(), 0755), 0);
    }
    ASSERT_EQ(::symlink(POSTRIX_BINARY, dir.File("door/postrix").c_str()), 0);
    dir.Write("door/postrix.cfg", board::ConfigText(dir.File("drop/%PCBNODE%/door.sys")));
    if (e.titles) dir.Write("door/title.bbs", std::string(board::kTitleBbsMark) + "\r\n");
    if (e.checkNextCall) dir.Write("door/check-next-call", "");
    // A caller at the exempt level: the door runs through without a key.
    dir.Write("drop/1/door.sys", board::Join(board::DoorSysLines(200, 50, 0)));

    DoorOptions o;
    o.program = dir.File(std::string("door/") + e.script);
    o.args = e.args;
    o.workDir = dir.path();
    MakeTools(dir.File("tools"));
    o.env = {{"POSTRIX_NO_WATCH", "1"}, {"WWIV_DIR", dir.File("wwiv")}, {"POSTRIX_BIN_DIRS", ""},
             {"PATH", dir.File("tools")}};
    o.stderrPath = dir.File("board.log");
    DoorProcess door(o);
    if (e.exitCode == 0) door.AnswerAnsiProbe(20s);
    EXPECT_EQ(door.Wait(30s), e.exitCode);
    EXPECT_EQ(dir.Read("board.log"), "");
    EXPECT_EQ(door.CallerOutput().find("postrix-node.sh"), npos) << door.CallerOutput();
    EXPECT_EQ(door.CallerOutput().find("postrix --check"), npos) << door.CallerOutput();
    const std::string log = std::string("door/") + e.errorLog;
    if (e.note.empty()) {
        EXPECT_FALSE(dir.Exists(log)) << dir.Read(log);
    } else {
        const std::vector<std::string> lines = board::Lines(dir.Read(log));
        ASSERT_EQ(lines.size(), 1u) << dir.Read(log);
        EXPECT_NE(lines[0].find(e.note), npos) << lines[0];
        EXPECT_TRUE(std::regex_search(lines[0], std::regex("^Jambex: .* ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d$")))
            << lines[0];
    }
    if (e.checkNextCall) {
        EXPECT_FALSE(dir.Exists("door/check-next-call")) << "kept for the next call too";
        const std::string report = dir.Read("door/node1/check-report.txt");
        EXPECT_NE(report.find("postrix --check \"" + dir.File("door/postrix.cfg") + "\" FD\n"), npos) << report;
        EXPECT_NE(report.find("\"" + dir.File("drop/1/door.sys") + "\""), npos) << report;
        EXPECT_NE(report.find("\nThe call would run.\n"), npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BoardWrapper, WrapperErrand,
    ::testing::Values(
        // Synchronet's drop file names its own directory for the titles:
        // nothing to copy, nothing said.
        Errand{"NoTitlesToCopy", "postrix-node.sh", {"1"}, false, false, 0, "", "node1/JAMBEX.ERR"},
        Errand{"NodeNotANumber", "postrix-node.sh", {"x1"}, true, false, 2,
               "postrix-node.sh: the node must be a number, not 'x1'", "JAMBEX.ERR"},
        Errand{"NoNode", "postrix-node.sh", {}, true, false, 2, "postrix-node.sh: the node must be a number",
               "JAMBEX.ERR"},
        Errand{"WwivNodeNotANumber", "wwiv-postrix.sh", {"%N"}, true, false, 2,
               "wwiv-postrix.sh: the node must be a number, not '%N'", "JAMBEX.ERR"},
        Errand{"CheckDuringACall", "postrix-node.sh", {"1"}, true, true, 0, "", "node1/JAMBEX.ERR"}),
    [](const ::testing::TestParamInfo<Errand>& p) { return std::string(p.param.name); });

}  // namespace
