// A door run as root on a board where another local user may make links:
// it writes through a link only when root owns the link or its owner owns
// what it leads to, so such a user cannot turn a call into a rewrite of a
// file of root's; --check shows nothing of a file reached through such a
// link; the clean-up at start removes only the door's own leftovers beside
// the drop file itself.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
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

// A user with no file on the machine: the other local user.
constexpr uid_t kOther = 65534;
constexpr const char* kRootOnlyMark = "ROOT ONLY";

// Which of the board's files is a link to a file elsewhere.
struct LinkCase {
    const char* name;
    const char* linked;  // the board's file name, in the door's directory
    std::string (*contents)();  // what the file elsewhere holds
    uid_t linkOwner;
    uid_t targetOwner;
    bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::string RootOnlyDoorSys() {
    std::vector<std::string> lines = board::BelowRatioDoorSysLines();
    lines[9] = std::string(kRootOnlyMark) + " NAME";
    return board::Join(lines);
}

std::string RootOnlyList() {
    std::vector<std::string> items = board::Lines(board::UserInfoText());
    items[11] = std::string(kRootOnlyMark) + " ITEM";
    return board::Join(items);
}

std::string RootOnlyLog() { return std::string(kRootOnlyMark) + " LOG\r\n"; }

std::string RootOnlyConfig() {
    board::Settings s;
    s.reducedName = std::string(kRootOnlyMark) + " LEVEL";
    return board::ConfigText("DOOR.SYS", s);
}

class LinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to be made, and the rule is root's";
        board::WriteDoorFiles(dir_, "DOOR.SYS");
        dir_.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
        const LinkCase& c = GetParam();
        // The file elsewhere, in a directory only its owner may enter.
        ASSERT_EQ(::mkdir(dir_.File("elsewhere").c_str(), 0700), 0);
        ASSERT_EQ(::chown(dir_.File("elsewhere").c_str(), c.targetOwner, c.targetOwner), 0);
        target_ = dir_.File("elsewhere/file");
        dir_.Write("elsewhere/file", c.contents());
        ASSERT_EQ(::chmod(target_.c_str(), 0600), 0);
        ASSERT_EQ(::chown(target_.c_str(), c.targetOwner, c.targetOwner), 0);
        ::unlink(dir_.File(c.linked).c_str());
        MakeOwnedLink(target_, dir_.File(c.linked), c.linkOwner);
        targetBefore_ = dir_.Read("elsewhere/file");
    }
    DoorOptions Options() const {
        DoorOptions o;
        o.args = {"postrix.cfg", "FD"};
        o.workDir = dir_.path();
        return o;
    }

    TempDir dir_;
    std::string target_;
    std::string targetBefore_;
};

TEST_P(LinkTest, ACallWritesThroughALinkOnlyOfRootOrOfTheTargetsOwner) {
    const LinkCase& c = GetParam();
    const std::string linked = c.linked;
    const std::string doorSysBefore = linked == "DOOR.SYS" ? "" : dir_.Read("DOOR.SYS");
    {
        // A link the write-back would refuse ends the door at start-up,
        // before the caller is shown a level it could not keep.
        const bool endsAtStart = !c.followed && (linked == "DOOR.SYS" || linked == "userinfo.dat");
        DoorProcess door(Options());
        if (!endsAtStart) {
            // Through the title's prompt to the end.
            ASSERT_TRUE(door.AnswerAnsiProbe(20s));
            ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
            door.SendCaller("\r");
        }
        ASSERT_EQ(door.Wait(30s), 0);
        if (endsAtStart) {
            EXPECT_EQ(door.CallerOutput().find("PRESS [ANY] KEY"), npos) << door.CallerOutput();
        }
    }
    const std::string log = dir_.Exists("JAMBEX.ERR") ? dir_.Read("JAMBEX.ERR") : "";
    if (c.followed) {
        EXPECT_NE(dir_.Read("elsewhere/file"), targetBefore_) << "the link was not followed";
        EXPECT_EQ(log, "");
        return;
    }
    EXPECT_EQ(dir_.Read("elsewhere/file"), targetBefore_) << "written through another user's link";
    struct stat st {};
    ASSERT_EQ(::lstat(dir_.File(c.linked).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself was replaced";
    // The reader's error (nothing is read through such a link either), or
    // the log's note; a trace that names the link.
    const int location = linked == "DOOR.SYS" ? 30 : linked == "userinfo.dat" ? 1010 : 1020;
    EXPECT_EQ(errlog::LoggedLocation(log, 70), location) << log;
    const std::vector<std::string> traces = errlog::Traces(log);
    // One for each write refused (a log line is tried once a line).
    ASSERT_FALSE(traces.empty()) << log;
    for (const std::string& trace : traces)
        EXPECT_EQ(trace, "link \"" + linked + "\" of user 65534 leads to a file of user 0: not followed");
    if (linked == "userinfo.dat") {
        // The error ends the call before the drop file is written back.
        EXPECT_EQ(dir_.Read("DOOR.SYS"), doorSysBefore);
    } else if (linked != "DOOR.SYS") {
        // A log line that cannot be written costs the caller nothing.
        EXPECT_EQ(board::Lines(dir_.Read("DOOR.SYS"))[14], "10");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Door, LinkTest,
    ::testing::Values(LinkCase{"DropFileOfAnotherUserToRoots", "DOOR.SYS", RootOnlyDoorSys, kOther, 0, false},
                      LinkCase{"UserListOfAnotherUserToRoots", "userinfo.dat", RootOnlyList, kOther, 0, false},
                      LinkCase{"ActivityLogOfAnotherUserToRoots", "ACTIVITY.001", RootOnlyLog, kOther, 0, false},
                      LinkCase{"DropFileOfAUserToTheirOwn", "DOOR.SYS", RootOnlyDoorSys, kOther, kOther, true},
                      LinkCase{"UserListOfRootToAUsers", "userinfo.dat", RootOnlyList, 0, kOther, true}));

struct CheckOutput {
    int status;
    std::string text;
};

CheckOutput RunCheck(const TempDir& dir) {
    DoorOptions o;
    o.args = {"--check", "postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.caller = CallerLine::kPipes;
    DoorProcess door(o);
    CheckOutput out;
    out.status = door.Wait(30s);
    out.text = door.CallerOutput();
    return out;
}

class CheckLinkTest : public LinkTest {};

TEST_P(CheckLinkTest, TheDryRunShowsNothingOfAFileReachedThroughAnotherUsersLink) {
    const LinkCase& c = GetParam();
    const CheckOutput r = RunCheck(dir_);
    EXPECT_EQ(r.text.find(kRootOnlyMark), npos) << r.text;
    // The configuration is looked at before it is read; a file read at
    // start-up is refused by the read itself, which the report shows.
    if (std::string(c.linked) == "postrix.cfg") {
        const std::string warning =
            " \"" + dir_.File(c.linked) + "\" is reached through a link of another user: not shown";
        EXPECT_NE(r.text.find(warning), npos) << r.text;
    } else {
        EXPECT_NE(r.text.find("ERROR # 70 in Line "), npos) << r.text;
    }
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_NE(r.text.find(std::string("\nrefused: link \"") + c.linked + "\" of user 65534 leads to a file of user 0"),
              npos)
        << r.text;
    EXPECT_EQ(dir_.Read("elsewhere/file"), targetBefore_);
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckLinkTest,
    ::testing::Values(LinkCase{"Configuration", "postrix.cfg", RootOnlyConfig, kOther, 0, false},
                      LinkCase{"DropFile", "DOOR.SYS", RootOnlyDoorSys, kOther, 0, false},
                      LinkCase{"UserList", "userinfo.dat", RootOnlyList, kOther, 0, false}));

// ---------------------------------------------------------------------------
// The clean-up of replacements a killed write-back left behind.

void MakeOld(const std::string& path, uid_t owner) {
    const time_t then = std::time(nullptr) - 120;
    const utimbuf times{then, then};
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

TEST(StaleReplacements, OnlyTheDoorsOwnBesideTheDropFileAreRemovedAndNeverByTheDryRun) {
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to be made";
    TempDir dir;
    board::WriteDoorFiles(dir, "node1/DOOR.SYS");
    ASSERT_EQ(::mkdir(dir.File("node1").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0755), 0);
    // The drop file is the board user's link into another directory, where
    // files of the same shape are someone's own (rsync leaves such names).
    dir.Write("other/DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
    ASSERT_EQ(::chown(dir.File("other/DOOR.SYS").c_str(), kOther, kOther), 0);
    MakeOwnedLink(dir.File("other/DOOR.SYS"), dir.File("node1/DOOR.SYS"), kOther);
    for (const char* name : {"other/.DOOR.SYS.r5Ync1", "node1/.DOOR.SYS.0wn3d1", "node1/.DOOR.SYS.a1B2c3",
                             ".userinfo.dat.Z9y8X7"}) {
        dir.Write(name, "someone's\r\n");
        MakeOld(dir.File(name), std::string(name).find("0wn3d") != npos ? kOther : 0);
    }

    // The dry run removes nothing at all.
    const CheckOutput r = RunCheck(dir);
    EXPECT_EQ(r.status, 0) << r.text;
    for (const char* name : {"other/.DOOR.SYS.r5Ync1", "node1/.DOOR.SYS.0wn3d1", "node1/.DOOR.SYS.a1B2c3",
                             ".userinfo.dat.Z9y8X7"})
        EXPECT_TRUE(dir.Exists(name)) << "the dry run removed " << name;

    DoorOptions call;
    call.args = {"postrix.cfg", "FD"};
    call.workDir = dir.path();
    board::CallToTheEnd(call);
    EXPECT_FALSE(dir.Exists("node1/.DOOR.SYS.a1B2c3"));
    EXPECT_FALSE(dir.Exists(".userinfo.dat.Z9y8X7"));
    EXPECT_TRUE(dir.Exists("other/.DOOR.SYS.r5Ync1")) << "removed where the drop file's link leads";
    EXPECT_TRUE(dir.Exists("node1/.DOOR.SYS.0wn3d1")) << "removed another user's file";
    EXPECT_EQ(board::Lines(dir.Read("other/DOOR.SYS"))[14], "10");
}

}  // namespace
