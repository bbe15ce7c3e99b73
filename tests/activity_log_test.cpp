/*
 * Checks the activity log's file name, its message wording and the lines it appends. The fixture
 * resets the shared door context and installs a fake clock before a test runs; the test then sets
 * the directory and node it needs before it writes.
 */
#include <gtest/gtest.h>

#include "app/activity_log.h"
#include "core/door_context.h"
#include "os/clock.h"
#include "support/temp_dir.h"

namespace {

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDoorContext();
        pc::SetClock(&clock_);
    }
    // clock_ dies with the fixture, so the pointer handed over in SetUp is withdrawn while it is
    // still valid.
    void TearDown() override { pc::SetClock(nullptr); }
    pc::FakeClock clock_{pc::WallTime{1993, 12, 21, 14, 5, 0}};
};

TEST_F(ActivityLogTest, FileNameFollowsTheNode) {
    EXPECT_EQ(ActivityLogPath("", 1), "ACTIVITY.001");
    // The number follows a fixed "00" and is not padded to three digits: 1 gives 001, 12 gives
    // 0012.
    EXPECT_EQ(ActivityLogPath("/bbs/gen/", 12), "/bbs/gen/ACTIVITY.0012");
}

TEST_F(ActivityLogTest, RunWithReductionAppendsTwoWholeLines) {
    TempDir dir;
    door.genDirectory = dir.path() + "/";
    door.nodeNumber = 1;
    // Text already in the file must survive, which shows that writing appends.
    dir.Write("ACTIVITY.001", "earlier line\r\n");
    WriteActivityLine(kLogExecuted, 1, "33%", "", 0);
    WriteActivityLine(kLogReduced, 1, "33%", "RESTRICTED", 10);
    EXPECT_EQ(dir.Read("ACTIVITY.001"),
              "earlier line\r\n"
              "      # POSTRIX [33%] executed at 14:05 on 12-21-93 \r\n"
              "      # Users access level has been reduced to RESTRICTED (10) \r\n");
}

TEST_F(ActivityLogTest, MessagesOfEveryAction) {
    clock_.Set(pc::WallTime{1994, 1, 5, 9, 7, 0});
    EXPECT_EQ(ActivityMessage(kLogExecuted, "0%", "", 0), "POSTRIX [0%] executed at 09:07 on 01-05-94");
    EXPECT_EQ(ActivityMessage(kLogExcellent, "", "GOLD>|", 30),
              "Users access level has been increased to GOLD>| (30)");
    EXPECT_EQ(ActivityMessage(kLogNormal, "", "NORMAL", 20),
              "Users access level has been increased to NORMAL (20)");
}

TEST_F(ActivityLogTest, LogOffTouchesNoFile) {
    TempDir dir;
    door.genDirectory = dir.path() + "/";
    door.nodeNumber = 3;
    // The 0 switches logging off; directory and node are usable, so only that switch can explain
    // the absent file.
    WriteActivityLine(kLogExecuted, 0, "10%", "", 0);
    EXPECT_FALSE(dir.Exists("ACTIVITY.003"));
}

}  // namespace
