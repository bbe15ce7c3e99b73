// How the real door reads the board's files: the line end a file uses, the
// end-of-file mark, files that are not regular files or are far too big,
// paths that are long, hold control bytes or have a twin in another case.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/sanitizer.h"
#include "support/board.h"
#include "support/door_process.h"
#include "support/error_log.h"
#include "support/pcboard_files.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

// The lines joined with `end` after each.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
}

// (code, location) of each error-log line in dir; trace lines are passed
// over, an error line that is not whole is a failure.
std::vector<std::pair<int, int>> ErrorLog(const TempDir& dir) {
    if (!dir.Exists("JAMBEX.ERR")) return {};
    std::vector<std::string> others;
    const std::vector<std::pair<int, int>> entries = errlog::Reports(dir.Read("JAMBEX.ERR"), &others);
    for (const std::string& line : others)
        if (line.rfind("Jambex: ERROR #", 0) == 0) ADD_FAILURE() << "not a whole error line: [" << line << "]";
    return entries;
}

DoorOptions CallOn(const TempDir& dir, std::vector<std::string> args = {"postrix.cfg", "FD"}) {
    DoorOptions o;
    o.args = std::move(args);
    o.workDir = dir.path();
    return o;
}

// Peak resident memory of a running process, in kB.
long PeakKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// ---------------------------------------------------------------------------
// Line ends

// A board that copies a caller's control bytes into the drop file: a lone CR
// in the name of an LF-ended DOOR.SYS. A file with CR line ends only is read
// as before.
TEST(ReadFilesE2E, LineEndsAreTheOnesTheFileUses) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string nameBack;  // line 10 as written back
    };
    std::vector<std::string> withCr = board::BelowRatioDoorSysLines();
    withCr[9] = "MARY\r999";
    const Case cases[] = {
        {"LF file, CR in the name", Joined(withCr, "\n"), "MARY 999"},
        {"CR only", Joined(board::BelowRatioDoorSysLines(), "\r"), "MARY SMITH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", c.bytes);
        board::CallResult r = board::RunCall(dir);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_TRUE(ErrorLog(dir).empty());
        const std::string back = dir.Read("DOOR.SYS");
        std::vector<std::string> lines = board::Lines(back);
        ASSERT_EQ(lines.size(), 52u) << back;
        EXPECT_EQ(lines[9], c.nameBack);
        EXPECT_EQ(lines[14], "10");  // read as 30 and reduced
        EXPECT_EQ(lines[15], "60");
        EXPECT_EQ(lines[33], "./");
        // Every CR and LF written is part of a line end.
        EXPECT_EQ(std::count(back.begin(), back.end(), '\r'), 52);
        EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), 52);
        EXPECT_EQ(board::LevelName(dir), "RESTRICTED");
    }
}

// The configuration is read by the same rules: a lone CR inside a line of an
// LF-ended file (the BBS name, a level name) moves no setting to another line.
TEST(ReadFilesE2E, TheConfigurationsLineEndsAreTheOnesItUses) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<std::string> withCr = {"DOOR.SYS", "Test\rBoard", "Sam", "Sysop", "25", "Restricted", "10",
                                             "Nor\rmal", "20", "Excellent", "30", "0", "100", "1"};
    const std::vector<std::string> plain = {"DOOR.SYS", "Test Board", "Sam", "Sysop", "25", "Restricted", "10",
                                            "Normal", "20", "Excellent", "30", "0", "100", "1"};
    const Case cases[] = {
        {"LF file, CR inside two lines", Joined(withCr, "\n")},
        {"CR only", Joined(plain, "\r")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("postrix.cfg", c.bytes);
        dir.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
        board::CallResult r = board::RunCall(dir);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_TRUE(ErrorLog(dir).empty());
        const board::CallerScreen screen(r.received);
        EXPECT_EQ(screen.Find("A Posting Ratio of 25 Messages per 100 Logons"), 5) << screen.Dump();
        EXPECT_EQ(board::Lines(dir.Read("DOOR.SYS")).at(14), "10");  // 30, reduced
        EXPECT_EQ(board::LevelName(dir), "RESTRICTED");
        const std::vector<std::string> log = board::ActivityLog(dir, "ACTIVITY.001");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], board::ChangeLine("reduced", "RESTRICTED", 10));
    }
}

// ---------------------------------------------------------------------------
// The end-of-file mark

TEST(ReadFilesE2E, NothingAfterTheFirstCtrlZIsReadOrShown) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    // DOOR.SYS ends after line 32: what follows the mark is not read, so the
    // short form comes back.
    const std::vector<std::string> all = board::BelowRatioDoorSysLines();
    const std::vector<std::string> first32(all.begin(), all.begin() + 32);
    const std::vector<std::string> rest(all.begin() + 32, all.end());
    dir.Write("DOOR.SYS", board::Join(first32) + "\x1a" + board::Join(rest));
    // ANSI art with its SAUCE record after the mark.
    dir.Write("title.scr", std::string("\x1b[2J\x1b[1;33m") + board::kTitleScrMark + "\x1b[0m\r\n\x1a" +
                               "SAUCE00ART TITLE" + std::string(100, ' ') + "\r\n");
    // The door's list file with junk after its mark.
    dir.Write("userinfo.dat", board::UserInfoText() + "\x1aJUNK\r\nMORE JUNK\r\n");
    // A level name after the configuration's mark is not a setting: without
    // it the exempt level is the default 100, so this level-30 caller is
    // reduced instead of exempt at 25.
    std::string cfg = board::ConfigText("DOOR.SYS", {.exemptLevel = 25});
    const size_t reserved = cfg.find("\r\n0\r\n25\r\n");
    ASSERT_NE(reserved, npos);
    cfg.insert(reserved, "\x1a");
    dir.Write("postrix.cfg", cfg);

    board::CallResult r = board::RunCall(dir);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ErrorLog(dir).empty());
    EXPECT_NE(r.received.find(board::kTitleScrMark), npos);
    EXPECT_EQ(r.received.find("SAUCE"), npos);
    EXPECT_EQ(r.received.find('\x1a'), npos);

    std::vector<std::string> back = board::Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(back.size(), 32u);
    EXPECT_EQ(back[14], "10");
    EXPECT_EQ(back[31], "01-01-80");

    const std::string list = dir.Read("userinfo.dat");
    EXPECT_EQ(list.find("JUNK"), npos) << list;
    EXPECT_EQ(list.find('\x1a'), npos) << list;
    std::vector<std::string> items = board::Lines(list);
    ASSERT_EQ(items.size(), 19u);
    EXPECT_EQ(items[11], "RESTRICTED");
    EXPECT_EQ(items[18], "item19");
}

// ---------------------------------------------------------------------------
// Special files and sizes

struct SpecialCase {
    const char* name;
    std::function<void(const TempDir&)> setUp;
    bool answerAnsi;  // the call reaches the title display
    int location;
};

void MakeFifo(const TempDir& dir, const std::string& name) {
    fs::remove(dir.File(name));
    ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0644), 0);
}

void WritePcboardBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "PCBOARD.SYS");
    dir.Write("PCBOARD.SYS", fixture::PcboardSys().str());
    dir.Write("USERS", fixture::UserFile(fixture::UserRecord()));
}

// None of these may hold the door or be read without end: each is refused
// with a path/file access error at the step that opens it.
TEST(ReadFilesE2E, OnlyRegularFilesAreReadAndNoneHoldsTheDoor) {
    auto doorSysBoard = [](const TempDir& dir) {
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
    };
    const SpecialCase cases[] = {
        {"FIFO drop file", [&](const TempDir& d) { doorSysBoard(d); MakeFifo(d, "DOOR.SYS"); }, false, 30},
        {"/dev/zero drop file",
         [&](const TempDir& d) {
             doorSysBoard(d);
             fs::remove(d.File("DOOR.SYS"));
             fs::create_symlink("/dev/zero", d.File("DOOR.SYS"));
         },
         false, 30},
        {"/dev/urandom drop file",
         [&](const TempDir& d) {
             doorSysBoard(d);
             fs::remove(d.File("DOOR.SYS"));
             fs::create_symlink("/dev/urandom", d.File("DOOR.SYS"));
         },
         false, 30},
        {"FIFO PCBOARD.DAT", [&](const TempDir& d) { WritePcboardBoard(d); MakeFifo(d, "PCBOARD.DAT"); }, false, 60},
        {"FIFO userinfo.dat", [&](const TempDir& d) { doorSysBoard(d); MakeFifo(d, "userinfo.dat"); }, false, 1010},
        {"FIFO title file", [&](const TempDir& d) { doorSysBoard(d); MakeFifo(d, "title.scr"); }, true, 6402},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.setUp(dir);
        DoorProcess door(CallOn(dir));
        if (c.answerAnsi) {
            EXPECT_TRUE(door.AnswerAnsiProbe(20s));
        }
        ASSERT_EQ(door.Wait(30s), 0) << "the door did not end";
        const auto errors = ErrorLog(dir);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::make_pair(75, c.location));
    }
}

// 20 MiB of short lines after a whole DOOR.SYS, and a 20 MiB plain title
// file: neither is held in memory. The door's peak at the first page prompt
// is compared with the same call on files of the usual size.
TEST(ReadFilesE2E, HugeDropAndTitleFilesCostNoMemory) {
    auto peakAtFirstPage = [](const TempDir& dir, long& peakKb) {
        DoorOptions o = CallOn(dir);
        DoorProcess door(o);
        // No answer to the probe: a plain caller, shown title.bbs page by page.
        ASSERT_TRUE(door.WaitCaller("To Continue Or", 30s)) << door.CallerOutput();
        peakKb = PeakKb(door.pid());
        door.SendCaller("E");
        ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s));
        door.SendCaller("\r");
        ASSERT_EQ(door.Wait(60s), 0);
        EXPECT_TRUE(ErrorLog(dir).empty());
        std::vector<std::string> back = board::Lines(dir.Read("DOOR.SYS"));
        ASSERT_EQ(back.size(), 52u);
        EXPECT_EQ(back[14], "10");
    };
    std::string page;
    for (int i = 1; i <= 30; ++i) page += "title line " + std::to_string(i) + "\r\n";
    std::string shortLines;
    while (shortLines.size() < (size_t{20} << 20)) shortLines += "x\r\n";

    TempDir small;
    board::WriteDoorFiles(small, "DOOR.SYS");
    small.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
    small.Write("title.bbs", page);
    long smallKb = 0;
    peakAtFirstPage(small, smallKb);

    TempDir huge;
    board::WriteDoorFiles(huge, "DOOR.SYS");
    huge.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()) + shortLines);
    huge.Write("title.bbs", page + shortLines);
    long hugeKb = 0;
    peakAtFirstPage(huge, hugeKb);

    ASSERT_GT(smallKb, 0);
    EXPECT_LT(hugeKb, smallKb + 4096) << "usual files: " << smallKb << " kB";
}

// A drop file with no line end at all, larger than the memory the door may
// use: its one line is kept only in part, so the call ends as it does for
// any short drop file instead of dying for want of memory.
TEST(ReadFilesE2E, ADropFileWithNoLineEndCostsNoMemory) {
#ifdef POSTRIX_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer cannot run under a small address-space limit";
#endif
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", "");
    ASSERT_EQ(::truncate(dir.File("DOOR.SYS").c_str(), off_t{1} << 30), 0);
    DoorOptions o = CallOn(dir);
    o.memoryLimit = 256L << 20;
    DoorProcess door(o);
    // Its one caller has no level, so is left outside the rule: the credits and the goodbye.
    EXPECT_TRUE(door.WaitCaller("Thank You For Using Postrix", 60s)) << door.CallerOutput();
    EXPECT_EQ(door.Wait(60s), 0);
}

// ---------------------------------------------------------------------------
// Paths

// A control byte in the general directory (DOOR.SYS line 34) refuses the
// path: with a NUL it used to open the file before the NUL, which was shown
// to the caller and appended to.
TEST(ReadFilesE2E, PathWithAControlByteIsRefusedNeverShortened) {
    for (const std::string& suffix : {std::string("\0", 1), std::string("\x1b"), std::string("\t")}) {
        SCOPED_TRACE(static_cast<int>(suffix[0]));
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        const std::string secret = "PRIVATE TEXT OF ANOTHER FILE\r\n";
        dir.Write("private", secret);
        dir.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines(dir.File("private") + suffix)));
        const std::vector<std::string> before = {"DOOR.SYS", "postrix.cfg", "private", "title.bbs", "title.scr",
                                                 "userinfo.dat"};

        DoorProcess door(CallOn(dir));
        door.AnswerAnsiProbe(20s);
        ASSERT_EQ(door.Wait(30s), 0);
        EXPECT_EQ(door.CallerOutput().find("PRIVATE TEXT"), npos);
        EXPECT_EQ(dir.Read("private"), secret);
        const auto errors = ErrorLog(dir);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().first, 64);
        // No file was created under a shortened or control-laden name.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "JAMBEX.ERR") continue;
            EXPECT_NE(std::find(before.begin(), before.end(), name), before.end()) << "created: " << name;
        }
    }
}

// A drop file, general directory, title file and configuration far longer
// than a DOS path (up to nearly the system's limit) work like short ones.
TEST(ReadFilesE2E, LongPathsWorkLikeShortOnes) {
    for (const size_t length : {size_t{100}, size_t{3900}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        std::string deep = dir.path();
        while (deep.size() + 200 < length) deep += "/" + std::string(150, 'd');
        deep += "/" + std::string(length - deep.size() - 1, 'n');
        ASSERT_EQ(deep.size(), length);
        fs::create_directories(deep);
        const std::string rel = deep.substr(dir.path().size() + 1);

        board::WriteDoorFiles(dir, deep + "/DOOR.SYS");
        dir.Write(rel + "/postrix.cfg", dir.Read("postrix.cfg"));
        dir.Write(rel + "/DOOR.SYS", board::Join(board::BelowRatioDoorSysLines(deep + "/")));
        dir.Write(rel + "/title.scr", "\x1b[2JTITLE FROM A LONG DIRECTORY\r\n");

        board::CallResult r = board::RunCall(dir, {.args = {deep + "/postrix.cfg", "FD"}});
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_TRUE(ErrorLog(dir).empty());
        EXPECT_NE(r.received.find("TITLE FROM A LONG DIRECTORY"), npos);
        std::vector<std::string> back = board::Lines(dir.Read(rel + "/DOOR.SYS"));
        ASSERT_EQ(back.size(), 52u);
        EXPECT_EQ(back[14], "10");
        EXPECT_EQ(back[33], deep + "/");  // the general directory comes back whole
        EXPECT_EQ(board::Lines(dir.Read(rel + "/ACTIVITY.001")).size(), 2u);
    }
}

// The drop file as configured wins over a twin that differs only in case,
// whether the twin is in another directory or beside it.
TEST(ReadFilesE2E, APathThatExistsAsWrittenIsUsedAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"case/node1/door.sys", "CASE/NODE1/DOOR.SYS"},
        {"node2/door.sys", "node2/DOOR.SYS"},
    };
    for (const auto& [configured, twin] : cases) {
        SCOPED_TRACE(configured);
        TempDir dir;
        board::WriteDoorFiles(dir, configured);
        const std::string real = board::Join(board::BelowRatioDoorSysLines());
        std::vector<std::string> other = board::BelowRatioDoorSysLines();
        other[9] = "TWIN CALLER";
        other[14] = "200";  // exempt: left alone if it were read
        const std::string twinBytes = board::Join(other);
        dir.Write(configured, real);
        dir.Write(twin, twinBytes);

        board::CallResult r = board::RunCall(dir);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_TRUE(ErrorLog(dir).empty());
        EXPECT_EQ(dir.Read(twin), twinBytes);
        std::vector<std::string> back = board::Lines(dir.Read(configured));
        ASSERT_EQ(back.size(), 52u);
        EXPECT_EQ(back[14], "10");
        EXPECT_EQ(back[9], "MARY SMITH");
    }
}

// The DOOR.SYS read beside a USERINFO.DAT is the one in the configured
// directory, not one in a twin directory.
TEST(ReadFilesE2E, ACompanionIsLookedUpInTheConfiguredDirectory) {
    TempDir dir;
    board::WriteDoorFiles(dir, "case/node3/userinfo.dat");
    const std::vector<std::string> userInfo = {
        "MARY SMITH", "2400", "X3", "N", "Y", "13:05 12-01-26", "X7", "45", "X9", "2",
        "0", "SILVER", "0", "X14", "MARY", "X16", "0", "0", "11-30-26"};
    dir.Write("case/node3/userinfo.dat", board::Join(userInfo));
    dir.Write("case/node3/DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
    std::vector<std::string> other = board::BelowRatioDoorSysLines();
    other[14] = "200";  // exempt: the level name would stay
    const std::string twinDoorSys = board::Join(other);
    dir.Write("CASE/NODE3/DOOR.SYS", twinDoorSys);
    dir.Write("CASE/NODE3/USERINFO.DAT", board::Join(userInfo));

    board::CallResult r = board::RunCall(dir);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ErrorLog(dir).empty());
    // Reduced by the level of the configured DOOR.SYS (the twin's is exempt):
    // the door's own list takes the new name, the board's USERINFO.DAT
    // elsewhere keeps its line 12 as read.
    EXPECT_EQ(board::Lines(dir.Read("userinfo.dat")).at(11), "RESTRICTED");
    EXPECT_EQ(board::Lines(dir.Read("case/node3/userinfo.dat")).at(11), "SILVER");
    EXPECT_EQ(dir.Read("CASE/NODE3/DOOR.SYS"), twinDoorSys);
    EXPECT_EQ(dir.Read("CASE/NODE3/USERINFO.DAT"), board::Join(userInfo));
}

}  // namespace
