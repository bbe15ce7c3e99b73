// What real boards do to a door, run against the real binary: the caller
// hangs up at any moment, the write-back finds no room or no directory, the
// drop file is broken, the door is started with odd terminals or none. In
// every case the door must end with exit code 0, leave the drop file either
// as it was or completely rewritten, and write whole log lines only.
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/door_process.h"
#include "support/error_log.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kDoorSys = board::Join(board::BelowRatioDoorSysLines());

// The drop file after a run: as it was, or the door's complete rewrite of it
// (all 52 lines, the caller's counts kept, the level old or reduced).
void ExpectOriginalOrComplete(const std::string& text) {
    if (text == kDoorSys) return;
    const std::vector<std::string> lines = board::Lines(text);
    ASSERT_EQ(lines.size(), 52u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(lines[9], "MARY SMITH");
    EXPECT_EQ(lines[15], "60");
    EXPECT_TRUE(lines[14] == "30" || lines[14] == "10") << lines[14];
    EXPECT_EQ(lines[51], "12");
}

// Nothing left of an unfinished write-back: no temporary file beside the
// drop file.
void ExpectNoTemporaryFiles(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "left behind: " << name;
    }
}

// Every line of the activity log whole: one of the two lines this caller
// can produce, each ended by CR LF.
void ExpectWholeActivityLines(const TempDir& dir) {
    if (!dir.Exists("ACTIVITY.001")) return;
    const std::string text = dir.Read("ACTIVITY.001");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;
    for (const std::string& line : board::Lines(text)) {
        EXPECT_TRUE(board::IsExecutedLine(line, "20%") || line == board::ChangeLine("reduced", "RESTRICTED", 10))
            << "[" << line << "]";
    }
}

// A note about a call that went on (a local call on an inherited line).
const std::regex kNoteLine("Jambex: NOTE [ -~]+ ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d");

// A trace line naming what was wrong, beside the error lines.
const std::regex kTraceLine("Jambex: [^\r\n]+ ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d");

// The error-log lines, each checked whole; (code, location) of each error
// line (trace lines are only checked to be whole).
std::vector<std::pair<int, int>> ErrorLog(const TempDir& dir) {
    if (!dir.Exists("JAMBEX.ERR")) return {};
    const std::string text = dir.Read("JAMBEX.ERR");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;
    std::vector<std::string> others;
    const std::vector<std::pair<int, int>> entries = errlog::Reports(text, &others);
    for (const std::string& line : others) {
        if (std::regex_match(line, kNoteLine)) continue;
        if (line.rfind("Jambex: ERROR #", 0) == 0 || !std::regex_match(line, kTraceLine))
            ADD_FAILURE() << "not a whole error line: [" << line << "]";
    }
    return entries;
}

// The errors that ended a run: an activity log that cannot be written (such
// as a DOS-style directory in the drop file) is only noted, the call goes on.
std::vector<std::pair<int, int>> EndingErrors(const TempDir& dir) {
    std::vector<std::pair<int, int>> errors = ErrorLog(dir);
    std::erase_if(errors, [](const std::pair<int, int>& e) { return e.second == 1020; });
    return errors;
}

// True once the door has its SIGHUP and SIGTERM handlers in place.
bool CatchesHangups(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long wanted = (1ull << (SIGHUP - 1)) | (1ull << (SIGTERM - 1));
        return (mask & wanted) == wanted;
    }
    return false;
}

// A caller who answers the ANSI probe and presses ENTER at every prompt.
struct ScriptedCaller {
    size_t promptsAnswered = 0;
    bool probeAnswered = false;

    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    void Step(DoorProcess& door, bool alsoLocal = false) {
        door.Collect(1ms);
        if (!probeAnswered && door.CallerOutput().find("\x1b[6n") != std::string::npos) {
            door.SendCaller("\x1b[1;1R");
            probeAnswered = true;
        }
        const std::string& seen = alsoLocal && door.CallerOutput().empty() ? door.SysopOutput() : door.CallerOutput();
        const size_t prompts = Count(seen, "KEY TO CONTINUE") + Count(seen, "To Continue");
        for (; promptsAnswered < prompts; ++promptsAnswered) {
            door.SendCaller("\r");
            if (alsoLocal) door.SendSysop("\r");
        }
    }
};

DoorOptions CallOn(const TempDir& dir) {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    return o;
}

// ---------------------------------------------------------------------------
// The caller hangs up at a random point of the run.

enum class HangUp { kCloseLine, kSighup, kSigterm };

struct HangupCase {
    const char* name;
    HangUp how;
    unsigned seed;
};

class HangupTest : public ::testing::TestWithParam<HangupCase> {};

TEST_P(HangupTest, AtRandomPointsEveryRunEndsWholeAndWritesWholeFiles) {
    const HangupCase& c = GetParam();
    constexpr int kRuns = 6;
    // A run lasts a little over two seconds (the probe's pause); the points
    // spread over all of it, write-back included, and a little past its end.
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<int> delayMs(0, 2600);

    struct Run {
        TempDir dir;
        std::unique_ptr<DoorProcess> door;
        ScriptedCaller caller;
        Clock::time_point hangUpAt;
        int delay = 0;
        bool hungUp = false;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (int i = 0; i < kRuns; ++i) {
        auto run = std::make_unique<Run>();
        board::WriteDoorFiles(run->dir, "DOOR.SYS");
        run->dir.Write("DOOR.SYS", kDoorSys);
        run->delay = delayMs(random);
        run->door = std::make_unique<DoorProcess>(CallOn(run->dir));
        const auto limit = Clock::now() + 10s;
        while (!CatchesHangups(run->door->pid()) && !run->door->HasEnded() && Clock::now() < limit)
            std::this_thread::sleep_for(200us);
        run->hangUpAt = Clock::now() + std::chrono::milliseconds(run->delay);
        runs.push_back(std::move(run));
    }

    for (bool pending = true; pending;) {
        pending = false;
        for (auto& run : runs) {
            if (run->hungUp) continue;
            run->caller.Step(*run->door);
            if (Clock::now() < run->hangUpAt && !run->door->HasEnded()) {
                pending = true;
                continue;
            }
            switch (c.how) {
                case HangUp::kCloseLine: run->door->CloseCaller(); break;
                case HangUp::kSighup: run->door->Signal(SIGHUP); break;
                case HangUp::kSigterm: run->door->Signal(SIGTERM); break;
            }
            run->hungUp = true;
        }
    }

    for (auto& run : runs) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", hang-up after " + std::to_string(run->delay) + " ms");
        EXPECT_EQ(run->door->Wait(30s), 0);
        ExpectOriginalOrComplete(run->dir.Read("DOOR.SYS"));
        ExpectNoTemporaryFiles(run->dir.path());
        ExpectWholeActivityLines(run->dir);
        const std::vector<std::string> info = board::Lines(run->dir.Read("userinfo.dat"));
        ASSERT_EQ(info.size(), 19u);
        EXPECT_TRUE(info[11] == board::kOldLevelName || info[11] == "RESTRICTED") << info[11];
        EXPECT_TRUE(ErrorLog(run->dir).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Door, HangupTest,
                         ::testing::Values(HangupCase{"ConnectionClosed", HangUp::kCloseLine, 1001},
                                           HangupCase{"Sighup", HangUp::kSighup, 2002},
                                           HangupCase{"Sigterm", HangUp::kSigterm, 3003}),
                         [](const ::testing::TestParamInfo<HangupCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// A write-back that cannot complete: the old drop file stays byte for byte
// and the error log says why.

class WriteBackFailureTest : public ::testing::Test {
protected:
    // The drop file lives in the board's node directory, apart from the
    // door's own directory where the error log goes.
    void SetUp() override {
        nodeDir = door.path() + "/node";
        std::filesystem::create_directories(nodeDir);
        board::WriteDoorFiles(door, nodeDir + "/DOOR.SYS");
    }
    void TearDown() override {
        if (mounted) umount2(nodeDir.c_str(), MNT_DETACH);
    }
    void WriteDropFile() {
        std::ofstream(nodeDir + "/DOOR.SYS", std::ios::binary) << kDoorSys;
    }
    std::string DropFile(const std::string& dir) const {
        std::ifstream in(dir + "/DOOR.SYS", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // why: the error code's text and the system's words.
    void ExpectKeptAndLogged(const std::string& dir, int code, const std::string& why) {
        EXPECT_EQ(DropFile(dir), kDoorSys);
        ExpectNoTemporaryFiles(dir);
        const auto log = ErrorLog(door);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], std::make_pair(code, 9919));  // DOOR.SYS writer
        // Beside it, the file as configured and why.
        EXPECT_EQ(errlog::Traces(door.Read("JAMBEX.ERR")),
                  (std::vector<std::string>{"Error writing back DOOR.SYS: \"" + nodeDir + "/DOOR.SYS\": " + why}));
    }

    TempDir door;
    std::string nodeDir;
    bool mounted = false;
};

TEST_F(WriteBackFailureTest, FileSizeLimitLeavesTheOldDropFileAndReportsDiskFull) {
    WriteDropFile();
    DoorOptions o = CallOn(door);
    // Room for "userinfo.dat", the log lines and the error line, not for DOOR.SYS.
    ASSERT_GT(kDoorSys.size(), 200u);
    o.fileSizeLimit = 200;
    board::CallToTheEnd(o);
    ExpectKeptAndLogged(nodeDir, 61, "Disk Full (File too large)");
}

TEST_F(WriteBackFailureTest, FullFileSystemLeavesTheOldDropFileAndReportsDiskFull) {
    if (mount("tmpfs", nodeDir.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted = true;
    WriteDropFile();
    {
        // Fill what is left.
        std::FILE* filler = std::fopen((nodeDir + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    board::CallToTheEnd(CallOn(door));
    ExpectKeptAndLogged(nodeDir, 61, "Disk Full (No space left on device)");
}

// Known before the call: the door ends at start-up, before the caller is
// shown a level the write-back could not keep, and nothing is logged as done.
TEST_F(WriteBackFailureTest, ReadOnlyDirectoryLeavesTheOldDropFileAndReportsPermissionDenied) {
    WriteDropFile();
    if (mount(nodeDir.c_str(), nodeDir.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    mounted = true;
    if (mount(nullptr, nodeDir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a bind mount read-only here";
    DoorProcess d(CallOn(door));
    EXPECT_EQ(d.Wait(30s), 0);
    EXPECT_EQ(d.CallerOutput(), "");
    EXPECT_EQ(DropFile(nodeDir), kDoorSys);
    EXPECT_EQ(ErrorLog(door), (std::vector<std::pair<int, int>>{{70, 2209}}));
    EXPECT_EQ(errlog::Traces(door.Read("JAMBEX.ERR")),
              (std::vector<std::string>{"Cannot be written back: DOOR.SYS \"" + nodeDir +
                                        "/DOOR.SYS\": Permission denied (Read-only file system)"}));
    EXPECT_FALSE(door.Exists("ACTIVITY.001"));
}

TEST_F(WriteBackFailureTest, DirectoryGoneDuringTheCallLeavesTheOldDropFileAndReportsPathNotFound) {
    WriteDropFile();
    const std::string moved = door.path() + "/node.gone";
    board::CallToTheEnd(CallOn(door), [&] { std::filesystem::rename(nodeDir, moved); });
    EXPECT_FALSE(std::filesystem::exists(nodeDir + "/DOOR.SYS"));
    ExpectKeptAndLogged(moved, 76, "Path not found (No such file or directory)");
}

// ---------------------------------------------------------------------------
// Malformed drop files of every format, through the whole program.

struct Format {
    const char* fileName;
    bool writtenBack;
};

// The fuzz target's table: an input's first byte picks the format.
constexpr Format kFormats[] = {
    {"DOOR.SYS", true},     {"USERINFO.DAT", true}, {"PCBOARD.SYS", true}, {"USERS.SYS", true},
    {"CALLINFO.BBS", true}, {"CHAIN.TXT", false},   {"DORINFO1.DEF", true}, {"SFDOORS.DAT", true},
    {"GTUSER.BBS", false},  {"TRIBBS.SYS", true},
};

// The board's files around a PCBOARD.SYS or USERS.SYS (the fuzz target's
// companions) and around a USERINFO.DAT (its DOOR.SYS).
void WriteCompanions(const TempDir& dir, const std::string& name) {
    if (name == "PCBOARD.SYS" || name == "USERS.SYS") {
        std::vector<std::string> dat(119, "X");
        dat[28] = dir.File("USERS");
        dir.Write("PCBOARD.DAT", board::Join(dat));
        std::string users(4 * 400, ' ');
        for (size_t i = 0; i < users.size(); i += 7) users[i] = static_cast<char>(i & 0xFF);
        dir.Write("USERS", users);
    }
    if (name == "USERS.SYS") {
        std::string sys(128, ' ');
        sys.replace(0, 12, "-1 0-1 0 -1Y");
        sys.replace(13, 10, "3840014400");
        sys[23] = 2;
        sys[24] = 0;
        dir.Write("PCBOARD.SYS", sys);
    }
    if (name == "USERINFO.DAT") dir.Write("DOOR.SYS", kDoorSys);
}

struct Sample {
    std::string label;
    const Format* format;
    std::string bytes;
};

std::vector<Sample> CorpusWithMutations() {
    std::vector<Sample> samples;
    const std::string corpus = std::string(POSTRIX_SOURCE_DIR) + "/fuzz/corpus/fuzz_dropfiles";
    std::vector<std::filesystem::path> seeds;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) seeds.push_back(e.path());
    std::sort(seeds.begin(), seeds.end());
    std::mt19937 random(4242);
    for (const auto& path : seeds) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string data = s.str();
        if (data.empty()) continue;
        const Format* f = &kFormats[static_cast<unsigned char>(data[0]) % std::size(kFormats)];
        const std::string body = data.substr(1);
        samples.push_back({path.filename().string(), f, body});
        if (body.empty()) continue;
        // Cut short somewhere.
        std::string cut = body.substr(0, std::uniform_int_distribution<size_t>(0, body.size() - 1)(random));
        samples.push_back({path.filename().string() + "+cut", f, cut});
        // A few bytes replaced by the ones readers trip over.
        std::string hit = body;
        const char nasty[] = {'\0', '\x1a', '\x1b', '\r', '\n', '-', '9', '\xff', ','};
        for (int i = 0; i < 8; ++i)
            hit[std::uniform_int_distribution<size_t>(0, hit.size() - 1)(random)] =
                nasty[std::uniform_int_distribution<size_t>(0, sizeof nasty - 1)(random)];
        samples.push_back({path.filename().string() + "+bytes", f, hit});
        // A number far out of range where a line begins.
        std::string big = body;
        const size_t line = big.find('\n', big.size() / 2);
        if (line != std::string::npos) big.insert(line + 1, "99999999999999999999");
        samples.push_back({path.filename().string() + "+huge", f, big});
    }
    return samples;
}

// One sample's door: the drop file in its own board directory.
struct BrokenCall {
    Sample sample;
    TempDir dir;
    std::unique_ptr<DoorProcess> door;
    ScriptedCaller caller;
};

void StartCall(BrokenCall& call, const std::string& dropBytes) {
    const std::string name = call.sample.format->fileName;
    board::WriteDoorFiles(call.dir, name, board::Settings{}, name == "GTUSER.BBS" ? std::vector<std::string>{"1", "1"}
                                                                                  : std::vector<std::string>{});
    WriteCompanions(call.dir, name);
    call.dir.Write(name, dropBytes);
    if (call.dir.Exists("JAMBEX.ERR")) std::filesystem::remove(call.dir.File("JAMBEX.ERR"));
    DoorOptions o = CallOn(call.dir);
    // A drop file that reports a local call waits for the sysop's keys.
    o.sysopTerminal = true;
    call.caller = ScriptedCaller{};
    call.door = std::make_unique<DoorProcess>(o);
}

// Runs all calls side by side until each has ended or the time is up.
void RunAll(std::vector<std::unique_ptr<BrokenCall>>& calls, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    for (bool pending = true; pending && Clock::now() < end;) {
        pending = false;
        for (auto& c : calls) {
            if (c->door->HasEnded()) continue;
            c->caller.Step(*c->door, true);
            pending = true;
        }
    }
}

TEST(MalformedDropFiles, EveryOneEndsDefinedAndWritesBackOnlyWhatItRead) {
    std::vector<std::unique_ptr<BrokenCall>> calls;
    for (Sample& s : CorpusWithMutations()) {
        auto c = std::make_unique<BrokenCall>();
        c->sample = std::move(s);
        StartCall(*c, c->sample.bytes);
        calls.push_back(std::move(c));
    }
    ASSERT_GE(calls.size(), 15u);
    RunAll(calls, 90s);

    // What each first run wrote back is read again by a second run.
    std::vector<std::unique_ptr<BrokenCall>> again;
    for (auto& c : calls) {
        const std::string name = c->sample.format->fileName;
        SCOPED_TRACE(c->sample.label + " as " + name);
        ASSERT_EQ(c->door->Wait(1s), 0) << "no defined end within the time";
        const auto errors = EndingErrors(c->dir);
        const std::string after = c->dir.Read(name);
        if (!errors.empty()) {
            EXPECT_EQ(errors.size(), 1u);
            EXPECT_EQ(after, c->sample.bytes) << "written back after an error";
            continue;
        }
        if (after == c->sample.bytes) continue;  // a quiet end, or a file that reads and writes the same
        EXPECT_TRUE(c->sample.format->writtenBack) << "a format without write-back was changed";
        ExpectNoTemporaryFiles(c->dir.path());
        if (name == "PCBOARD.SYS" || name == "USERS.SYS") {
            EXPECT_EQ(after.size(), c->sample.bytes.size()) << "a record file changed its size";
        } else {
            EXPECT_EQ(after.substr(after.size() - 2), "\r\n") << "a line file cut short";
        }
        auto second = std::make_unique<BrokenCall>();
        second->sample = c->sample;
        second->sample.label += " (written back)";
        second->sample.bytes = after;
        StartCall(*second, after);
        again.push_back(std::move(second));
    }
    RunAll(again, 90s);
    for (auto& c : again) {
        SCOPED_TRACE(c->sample.label);
        EXPECT_EQ(c->door->Wait(1s), 0);
        EXPECT_TRUE(EndingErrors(c->dir).empty()) << "the door cannot read back what it wrote";
    }
}

// ---------------------------------------------------------------------------
// Started without a terminal, without standard input, with a small or a
// UTF-8 sysop terminal: the door runs or refuses cleanly.

enum class Outcome {
    kRunsTheCall,  // the caller gets the ratio screen and the drop file is rewritten
    kRefuses,      // "Fossil Driver Not Initialized!": nothing reaches the caller
    kHangsUp,      // a line that ends at once is a carrier loss: a quiet end
};

struct TerminalCase {
    const char* name;
    CallerLine line;
    bool closeStdin;
    bool sysopTerminal;
    int sysopCols;
    Outcome outcome;
};

class TerminalTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTest, RunsOrRefusesCleanly) {
    const TerminalCase& c = GetParam();
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", kDoorSys);
    DoorOptions o = CallOn(dir);
    o.caller = c.line;
    o.closeStdin = c.closeStdin;
    o.sysopTerminal = c.sysopTerminal;
    o.sysopCols = c.sysopCols;
    DoorProcess door(o);
    ScriptedCaller caller;
    const auto end = Clock::now() + 60s;
    while (!door.HasEnded() && Clock::now() < end) caller.Step(door);
    EXPECT_EQ(door.Wait(1s), 0);
    ExpectOriginalOrComplete(dir.Read("DOOR.SYS"));
    ExpectNoTemporaryFiles(dir.path());
    ExpectWholeActivityLines(dir);
    for (const auto& e : ErrorLog(dir)) ADD_FAILURE() << "error " << e.first << " at " << e.second;
    switch (c.outcome) {
        case Outcome::kRunsTheCall:
            EXPECT_NE(door.CallerOutput().find(" Your Current Posting Ratio Is: 20% "), std::string::npos);
            EXPECT_EQ(board::Lines(dir.Read("DOOR.SYS"))[14], "10");
            break;
        case Outcome::kRefuses:
            EXPECT_EQ(door.CallerOutput(), "");
            EXPECT_NE(dir.Read("JAMBEX.ERR").find("Jambex: Fossil Driver Not Initialized! (FD:"), std::string::npos);
            break;
        case Outcome::kHangsUp:
            EXPECT_FALSE(dir.Exists("ACTIVITY.001"));  // ended before the ratio was taken
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Door, TerminalTest,
    ::testing::Values(
        TerminalCase{"NoTerminalAtAll", CallerLine::kNone, false, false, 80, Outcome::kHangsUp},
        TerminalCase{"StandardInputClosed", CallerLine::kSocket, true, false, 80, Outcome::kRefuses},
        TerminalCase{"SysopTerminalOf40Columns", CallerLine::kSocket, false, true, 40, Outcome::kRunsTheCall},
        TerminalCase{"CallerOnAPseudoTerminal", CallerLine::kPty, false, false, 80, Outcome::kRunsTheCall}),
    [](const ::testing::TestParamInfo<TerminalCase>& p) { return std::string(p.param.name); });

// The door is linked on its own; under a UTF-8 locale the sysop still sees
// the PC characters as their Unicode look-alikes (the version's 225 is ß).
TEST(SysopTerminal, ShowsPcCharactersInUtf8) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", kDoorSys);
    DoorOptions o = CallOn(dir);
    o.sysopTerminal = true;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    EXPECT_TRUE(door.WaitSysop("v1.2\xC3\x9F", 20s)) << door.SysopOutput();
}

}  // namespace
