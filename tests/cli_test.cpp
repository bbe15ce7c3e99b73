// The command line as a board and as a sysop give it: the options answered
// before anything is opened, mistyped ones refused with the usage and exit
// status 2, and the board's command lines (paths with blanks, directories
// named like a switch, files saved with a byte-order mark) running a call.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

struct Captured {
    int status = -1;
    std::string out, err;
};

// The door run in dir with standard output and error captured apart (the
// usage goes to standard error, the answers to standard output).
Captured RunCaptured(const std::vector<std::string>& args, const std::string& dir) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<std::string> argStrings = {POSTRIX_BINARY};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Captured c;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && poll(fds, 2, 30000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? c.out : c.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return c;
}

const std::string kUsage = "Usage: postrix CONFIG [FD] [/IRQ | /%IRQ%]\n       postrix [CONFIG] LOCAL\n";

struct Request {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output holds, whole
    std::string err;  // the start of standard error
};

void PrintTo(const Request& r, std::ostream* os) { *os << r.name; }

class CommandLineOptions : public ::testing::TestWithParam<Request> {};

// Every option is answered before anything is opened: the directory stays
// empty (no JAMBEX.ERR, no userinfo.dat).
TEST_P(CommandLineOptions, AnswerWithoutTouchingFiles) {
    const Request& r = GetParam();
    TempDir dir;
    const Captured c = RunCaptured(r.args, dir.path());
    EXPECT_EQ(c.status, r.status);
    if (r.out == kUsage) {
        EXPECT_EQ(c.out.substr(0, kUsage.size()), kUsage) << c.out;
    } else {
        EXPECT_EQ(c.out, r.out);
    }
    EXPECT_EQ(c.err.substr(0, r.err.size()), r.err) << c.err;
    if (r.err.empty()) {
        EXPECT_EQ(c.err, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CommandLineOptions,
    ::testing::Values(
        Request{"Help", {"--help"}, 0, kUsage, ""}, Request{"ShortHelp", {"-h"}, 0, kUsage, ""},
        Request{"DosHelp", {"/?"}, 0, kUsage, ""},
        Request{"Version",
                {"--version"},
                0,
                std::string("postrix ") + POSTRIX_VERSION + "\nPostrix v1.2\xC3\x9F on its screens\n",
                ""},
        Request{"NoArgument", {}, 2, "", kUsage},
        Request{"UnknownShortOption", {"-V"}, 2, "", "postrix: unknown option -V\n" + kUsage},
        Request{"OptionsAreCaseSensitive", {"--HELP"}, 2, "", "postrix: unknown option --HELP\n" + kUsage},
        Request{"UnknownOptionAfterThePath", {"postrix.cfg", "-x"}, 2, "", "postrix: unknown option -x\n" + kUsage},
        Request{"CheckWithoutConfiguration", {"--check"}, 2, "", "postrix: --check needs a configuration file\n" + kUsage}),
    [](const ::testing::TestParamInfo<Request>& p) { return std::string(p.param.name); });

// A known option after the path is no switch: the board's call runs (and
// reports the configuration it cannot find).
TEST(Cli, OptionAfterThePathRunsTheCall) {
    TempDir dir;
    DoorProcess door({{"board.cfg", "--help"}, dir.path(), {}, CallerLine::kPipes});
    ASSERT_EQ(door.Wait(30s), 0);
    EXPECT_EQ(door.CallerOutput().find("Usage"), std::string::npos);
    EXPECT_TRUE(dir.Exists("JAMBEX.ERR"));
}

// Board command lines that must run a real call: the caller, at level 15
// with 12 messages in 60 calls, is reduced to 10 in the drop file.
struct BoardLine {
    const char* name;
    std::string configName;  // where the configuration lies, under the board's directory
    std::vector<std::string> switches;
    CallerLine line;
    bool byteOrderMarks;  // configuration and DOOR.SYS saved with one
};

void PrintTo(const BoardLine& b, std::ostream* os) { *os << b.name; }

class BoardCommandLine : public ::testing::TestWithParam<BoardLine> {};

TEST_P(BoardCommandLine, RunsARealCall) {
    const BoardLine& b = GetParam();
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    const std::string mark = b.byteOrderMarks ? "\xEF\xBB\xBF" : "";
    dir.Write(b.configName, mark + board::ConfigText("DOOR.SYS"));
    std::vector<std::string> doorSys = board::DoorSysLines(15, 60, 12);
    dir.Write("DOOR.SYS", mark + board::Join(doorSys));

    board::CallPlan plan;
    plan.line = b.line;
    plan.args = {dir.File(b.configName)};
    plan.args.insert(plan.args.end(), b.switches.begin(), b.switches.end());
    const board::CallResult r = board::RunCall(dir, plan);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR")) << dir.Read("JAMBEX.ERR");
    board::CallerScreen screen(r.received);
    EXPECT_EQ(screen.Find(" Your Current Posting Ratio Is: 20% "), 10) << screen.Dump();
    const std::vector<std::string> written = board::Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[0], "COM1:");  // the mark is not part of line 1
    EXPECT_EQ(written[14], "10");
    EXPECT_EQ(board::LevelName(dir), "RESTRICTED");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BoardCommandLine,
    ::testing::Values(
        BoardLine{"UnderUsrLocal", "usr/local/etc/postrix.cfg", {"FD"}, CallerLine::kSocket, false},
        BoardLine{"PathWithBlanks", "my doors/postrix 1.cfg", {"fd"}, CallerLine::kSocket, false},
        BoardLine{"UnderADirectoryNamedFd", "fd/postrix.cfg", {}, CallerLine::kSerialDevice, false},
        BoardLine{"ByteOrderMarks", "postrix.cfg", {"FD"}, CallerLine::kSocket, true}),
    [](const ::testing::TestParamInfo<BoardLine>& p) { return std::string(p.param.name); });

}  // namespace
