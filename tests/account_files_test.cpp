// The groups root's checks run a board's user with, read from the account
// file itself (a static door has no name services).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/run_as_user.h"
#include "support/temp_dir.h"

namespace {

TEST(AccountFiles, GroupsComeFromWholeLinesHoweverLong) {
    TempDir dir;
    // A group of many members, the board's user last: a line far longer
    // than any fixed buffer, then a group that names the user as a prefix
    // of another name only.
    std::string many;
    for (int i = 0; i < 1500; ++i) many += "member" + std::to_string(i) + ",";
    dir.Write("group", "wheel:x:10:root\n"
                       "callers:x:900:" + many + "bbs\n"
                       "ops:x:901:bbsadmin,sysop\n"
                       "doors:x:902:sysop,bbs\n");
    const std::vector<gid_t> groups = pc::GroupsOf("bbs", 1000, dir.File("group").c_str());
    EXPECT_EQ(groups, (std::vector<gid_t>{1000, 900, 902}));
    EXPECT_EQ(pc::GroupsOf("nobody-here", 7, dir.File("group").c_str()), std::vector<gid_t>{7});
}

// What a child prints before it ends reaches standard output when that is a
// file or a pipe (fully buffered), as a check's "cannot run" message must.
TEST(AccountFiles, AChildsWordsReachAFileOnStandardOutput) {
    TempDir dir;
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    std::string problem;
    const int status = pc::RunInChild(
        [] {
            std::printf("postrix: cannot run the check\n");
            return 125;
        },
        problem);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(status, 125) << problem;
    EXPECT_EQ(dir.Read("out"), "postrix: cannot run the check\n");
}

}  // namespace
