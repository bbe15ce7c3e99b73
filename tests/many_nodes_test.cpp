// Fifty nodes ending at the same moment, all in the door's one directory:
// every door appends to the same activity log and the same "JAMBEX.ERR" and
// rewrites the same "userinfo.dat". Nothing may be lost, doubled or mixed.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/error_log.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 50;

// Caller n has n messages in 100 calls: ratio n %, below the required 60
// and below the excellent 50, so each run logs "executed" with its own
// ratio and then the reduction to level 10. The board gives every node's
// log the same name (node 1 in the door's directory).
std::string DoorSys(const std::string& doorDir, int n) {
    std::vector<std::string> l(52);
    l[0] = "COM1:";
    l[1] = l[4] = "38400";
    l[2] = "8";
    l[3] = "1";
    l[5] = "Y";
    l[6] = l[7] = l[8] = "N";
    l[9] = "CALLER NUMBER " + std::to_string(n);
    l[14] = "30";
    l[15] = "100";
    l[16] = "12-01-26";
    l[18] = "60";
    l[19] = "GR";
    l[32] = l[33] = doorDir + "/";
    l[43] = "13:00";
    l[51] = std::to_string(n);
    return board::Join(l);
}

struct Node {
    std::string dir;
    std::unique_ptr<DoorProcess> door;
    bool probeAnswered = false;
    bool atPrompt = false;
};

TEST(ManyNodes, FiftyDoorsEndingTogetherKeepEveryLogLineOnceAndWhole) {
    TempDir doorDir;
    board::Settings settings;
    settings.requiredRatio = 60;
    board::WriteDoorFiles(doorDir, "unused");
    std::vector<Node> nodes(kNodes);
    for (int n = 0; n < kNodes; ++n) {
        Node& node = nodes[static_cast<size_t>(n)];
        node.dir = doorDir.File("node" + std::to_string(n));
        const std::string cfg = "node" + std::to_string(n) + ".cfg";
        doorDir.Write("node" + std::to_string(n) + "/DOOR.SYS", DoorSys(doorDir.path(), n));
        doorDir.Write(cfg, board::ConfigText(node.dir + "/DOOR.SYS", settings));
        DoorOptions o;
        o.args = {cfg, "FD"};
        o.workDir = doorDir.path();
        node.door = std::make_unique<DoorProcess>(o);
    }

    // Every door to its title prompt; the probe is answered at once.
    const auto limit = Clock::now() + 60s;
    for (int ready = 0; ready < kNodes && Clock::now() < limit;) {
        ready = 0;
        for (Node& node : nodes) {
            node.door->Collect(1ms);
            const std::string& out = node.door->CallerOutput();
            if (!node.probeAnswered && out.find("\x1b[6n") != std::string::npos) {
                node.door->SendCaller("\x1b[1;1R");
                node.probeAnswered = true;
            }
            node.atPrompt = out.find("PRESS [ANY] KEY TO CONTINUE") != std::string::npos;
            ready += node.atPrompt ? 1 : 0;
        }
    }
    for (int n = 0; n < kNodes; ++n) ASSERT_TRUE(nodes[static_cast<size_t>(n)].atPrompt) << "node " << n;

    // The board's node directories go away, so every write-back fails and
    // is logged; then all callers press ENTER at once.
    for (Node& node : nodes) std::filesystem::rename(node.dir, node.dir + ".gone");
    for (Node& node : nodes) node.door->SendCaller("\r");
    for (int n = 0; n < kNodes; ++n) EXPECT_EQ(nodes[static_cast<size_t>(n)].door->Wait(60s), 0) << "node " << n;

    // The activity log: each ratio's "executed" line once, the reduction
    // once per node and, as no write-back reached the board, once per node
    // the line that the level stayed; nothing else.
    const std::string log = doorDir.Read("ACTIVITY.001");
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    std::map<std::string, int> counts;
    for (const std::string& line : board::Lines(log)) ++counts[line];
    int executed = 0;
    for (int n = 0; n < kNodes; ++n) {
        const std::string ratio = std::to_string(n) + "%";
        int seen = 0;
        for (const auto& [line, count] : counts)
            if (board::IsExecutedLine(line, ratio)) seen += count;
        EXPECT_EQ(seen, 1) << ratio;
        executed += seen;
    }
    const std::string reduced = board::ChangeLine("reduced", "RESTRICTED", 10);
    EXPECT_EQ(counts[reduced], kNodes);
    const std::string stayed =
        "      # Users access level unchanged: it was to be reduced to RESTRICTED (10), but DOOR.SYS was not "
        "written back (see JAMBEX.ERR) ";
    EXPECT_EQ(counts[stayed], kNodes) << log;
    EXPECT_EQ(board::Lines(log).size(), static_cast<size_t>(executed + 2 * kNodes)) << log;

    // The error log: whole lines only, per node the DOOR.SYS writer's
    // missing directory and the trace naming that node's file and why.
    const std::string errors = doorDir.Read("JAMBEX.ERR");
    EXPECT_EQ(errors.substr(errors.size() - 2), "\r\n");
    const std::regex line(
        "Jambex: ERROR #  76  in Line 9919  ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d");
    const std::vector<std::string> errorLines = board::Lines(errors);
    EXPECT_EQ(errorLines.size(), static_cast<size_t>(2 * kNodes));
    size_t reports = 0;
    for (const std::string& l : errorLines)
        if (std::regex_match(l, line)) ++reports;
    EXPECT_EQ(reports, static_cast<size_t>(kNodes)) << errors;
    const std::vector<std::string> traces = errlog::Traces(errors);
    for (int n = 0; n < kNodes; ++n) {
        const std::string file = "\"" + doorDir.File("node" + std::to_string(n) + "/DOOR.SYS") + "\"";
        EXPECT_EQ(std::count(traces.begin(), traces.end(),
                             "Error writing back DOOR.SYS: " + file + ": Path not found (No such file or directory)"),
                  1)
            << errors;
    }

    // The shared "userinfo.dat" is one door's whole rewrite.
    const std::vector<std::string> info = board::Lines(doorDir.Read("userinfo.dat"));
    ASSERT_EQ(info.size(), 19u);
    EXPECT_EQ(info[11], "RESTRICTED");
    for (int n = 0; n < kNodes; ++n)
        EXPECT_EQ(doorDir.Read("node" + std::to_string(n) + ".gone/DOOR.SYS"), DoorSys(doorDir.path(), n));
}

}  // namespace
