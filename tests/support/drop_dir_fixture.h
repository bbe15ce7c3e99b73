// A fixture for the drop-file tests: a fresh door context and screen, a
// temporary directory that is also the current one (the error log lands
// there) and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/door_context.h"
#include "os/clock.h"
#include "screen/video_screen.h"
#include "support/temp_dir.h"

class DropDirFixture : public ::testing::Test {
protected:
    explicit DropDirFixture(pc::WallTime now = pc::WallTime{2024, 3, 5, 14, 7, 30}) : clock_(now) {}

    void SetUp() override {
        ResetDoorContext();
        pc::ResetScreen();
        pc::SetClock(&clock_);
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override {
        std::filesystem::current_path(oldDir_);
        pc::SetClock(nullptr);
    }

    std::string ErrorLog() const {
        return dir_.Exists("JAMBEX.ERR") ? dir_.Read("JAMBEX.ERR") : std::string();
    }

    TempDir dir_;
    pc::FakeClock clock_;
    std::filesystem::path oldDir_;
};
