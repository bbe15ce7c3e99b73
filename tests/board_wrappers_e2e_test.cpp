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
    for (const char* tool : {"dirname", "mkdir", "cp"})
        ASSERT_EQ(::symlink(("/usr/bin/" + std::string(tool)).c_str(), (tools + "/" + tool).c_str()), 0) << tool;
    o.env = {{"POSTRIX_NO_WATCH", "1"}, {"POSTRIX_BIN_DIRS", ""}, {"PATH", tools}};
    if (*p.pathDir != '\0') o.env["PATH"] = dir.File(p.pathDir) + ":" + tools;
    o.stderrPath = dir.File("board.log");
    DoorProcess door(o);

    if (*p.door == '\0') {
        EXPECT_EQ(door.Wait(20s), 127);
        const std::string log = dir.Read("board.log");
        EXPECT_NE(log.find("postrix-node.sh: cannot find the door: no postrix beside this script (" +
                           dir.File(scriptDir) + "), on PATH"),
                  npos)
            << log;
        EXPECT_NE(log.find("set POSTRIX to the door's path"), npos) << log;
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

}  // namespace
