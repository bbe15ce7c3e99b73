// "postrix --help" and "postrix --version": answered on standard output
// before anything else, in a directory that stays empty. Anything else on
// the command line is the board's, and runs the door.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

struct Request {
    const char* name;
    std::vector<std::string> args;
    std::string expected;  // start of what is printed; empty: the door runs
};

void PrintTo(const Request& r, std::ostream* os) { *os << r.name; }

class CommandLineInfo : public ::testing::TestWithParam<Request> {};

TEST_P(CommandLineInfo, AnswersWithoutTouchingFiles) {
    const Request& r = GetParam();
    TempDir dir;
    DoorProcess door({r.args, dir.path(), {}, CallerLine::kPipes});
    ASSERT_EQ(door.Wait(30s), 0);
    const bool empty = std::filesystem::is_empty(dir.path());
    if (r.expected.empty()) {
        EXPECT_EQ(door.CallerOutput().find("Usage"), std::string::npos);
        EXPECT_TRUE(dir.Exists("JAMBEX.ERR"));  // the missing configuration was reported
    } else {
        EXPECT_EQ(door.CallerOutput().substr(0, r.expected.size()), r.expected) << door.CallerOutput();
        EXPECT_TRUE(empty);
    }
}

const std::string kUsage = "Usage: postrix CONFIG [FD] [/IRQ | /%IRQ%]\n       postrix [CONFIG] LOCAL\n";

INSTANTIATE_TEST_SUITE_P(
    Cli, CommandLineInfo,
    ::testing::Values(Request{"Help", {"--help"}, kUsage}, Request{"ShortHelp", {"-h"}, kUsage},
                      Request{"Version", {"--version"}, std::string("postrix ") + POSTRIX_VERSION + "\n"},
                      Request{"OnlyAsFirstWord", {"board.cfg", "--help"}, ""}),
    [](const ::testing::TestParamInfo<Request>& p) { return std::string(p.param.name); });

}  // namespace
