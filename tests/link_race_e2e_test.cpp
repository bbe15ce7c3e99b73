// Run as root, the link rule holds for reads as for writes and cannot be
// raced: the door walks each path by descriptor, judging every link as it
// meets it, and then reads and writes relative to the directory it checked.
// The other local user here is the board's: it owns the board's directories
// and makes links in them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/door_process.h"
#include "support/error_log.h"
#include "support/owned_link.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

// The board's user: no file on the machine belongs to it but what the test makes.
constexpr uid_t kBoardUser = 65534;
constexpr const char* kRootOnly = "ROOT ONLY TEXT";

// A directory only root may enter, holding a file only root may read.
void RootOnlyFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string parent = fs::path(dir.File(name)).parent_path();
    fs::create_directories(parent);
    ASSERT_EQ(::chmod(parent.c_str(), 0700), 0);
    dir.Write(name, bytes);
    ASSERT_EQ(::chmod(dir.File(name).c_str(), 0600), 0);
}

DoorOptions CallIn(const TempDir& dir) {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    return o;
}

// A call to its end: ENTER at the title's prompt when there is one (a
// caller left outside the rule gets none, only the goodbye).
int CallThrough(DoorProcess& door, bool ansi = true) {
    if (ansi) door.AnswerAnsiProbe(20s);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        if (door.WaitCaller("PRESS [ANY] KEY", 100ms)) {
            door.SendCaller("\r");
            break;
        }
        if (door.HasEnded()) break;
    }
    return door.Wait(30s);
}

std::string Log(const TempDir& dir) { return dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : ""; }

// The title files are shown to the caller: one linked to root's file by the
// board's user is not read at all, and the call ends on the error it is.
TEST(LinkRuleReads, ATitleFileLinkedToRootsFileShowsTheCallerNothingOfIt) {
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's, and another user's link needs root to be made";
    // The ANSI title for a caller whose terminal answers the probe, the plain one otherwise.
    for (const auto& [title, ansi] : {std::pair{"title.scr", true}, std::pair{"title.bbs", false}}) {
        SCOPED_TRACE(title);
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
        RootOnlyFile(dir, "root/secret", std::string(kRootOnly) + "\r\n");
        ::unlink(dir.File(title).c_str());
        MakeOwnedLink(dir.File("root/secret"), dir.File(title), kBoardUser);

        DoorProcess door(CallIn(dir));
        CallThrough(door, ansi);
        EXPECT_EQ(door.CallerOutput().find(kRootOnly), npos) << door.CallerOutput();
        const std::string log = Log(dir);
        EXPECT_EQ(log.find(kRootOnly), npos) << log;
        const std::vector<std::string> traces = errlog::Traces(log);
        ASSERT_FALSE(traces.empty()) << log;
        EXPECT_EQ(traces[0], "link \"" + std::string(title) + "\" of user 65534 leads to a file of user 0: not followed")
            << log;
        EXPECT_EQ(errlog::LoggedLocation(log, 70) > 0, true) << log;
    }
}

// The board's user swaps its own data directory with a link to a root-only
// board's data, over and over, while the door runs call after call as root.
// Whatever the door met, it neither read nor wrote root's user file.
TEST(LinkRuleRace, ADataDirectorySwappedForALinkDuringCallsLeavesRootsUserFileWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's, and another user's link needs root to be made";
    constexpr size_t kRecord = 1024, kSl = 584, kNumber = 5;
    std::string records(8 * kRecord, '\0');
    for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<char>((i * 131 + 7) % 251);
    records.replace(kNumber * kRecord, 12, std::string("John Caller") + '\0');
    records[kNumber * kRecord + kSl] = 30;

    TempDir dir;
    // The board's own data, the board user's.
    fs::create_directories(dir.File("board/data"));
    dir.Write("board/data/user.lst", records);
    for (const char* p : {"board", "board/data", "board/data/user.lst"}) OwnedBy(dir.File(p), kBoardUser);
    // A root-only board whose record 5 has the same name: a write there would pass its check.
    RootOnlyFile(dir, "rootboard/data/user.lst", records);
    const std::string rootBefore = dir.Read("rootboard/data/user.lst");
    MakeOwnedLink(dir.File("rootboard/data"), dir.File("board/swap"), kBoardUser);

    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", "wwiv:" + dir.File("board/data")}));

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    const std::string a = dir.File("board/data"), b = dir.File("board/swap");
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    constexpr int kCalls = 40;
    int refused = 0;
    for (int call = 0; call < kCalls; ++call) {
        dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(30, 60, 12)));
        ::unlink(dir.File("JAMBEX.ERR").c_str());
        DoorProcess door(CallIn(dir));
        EXPECT_EQ(CallThrough(door), 0) << door.CallerOutput();
        if (Log(dir).find("leads to a file of user 0: not followed") != npos) ++refused;
        if (dir.Read("rootboard/data/user.lst") != rootBefore) break;
    }
    stop = true;
    swapper.join();
    // Byte for byte (compared whole, not printed: it is binary).
    EXPECT_TRUE(dir.Read("rootboard/data/user.lst") == rootBefore) << "the door wrote root's user file";
    EXPECT_GT(swaps.load(), kCalls);
    // The race was met: some calls found the link and refused it.
    EXPECT_GT(refused, 0);
}

}  // namespace
