// A fixture for the line-format drop files: a temporary directory that is
// also the current one (the error log lands there), a fake clock, and
// helpers to write a drop file, read it and look at what was written back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/door_context.h"
#include "platform/clock.h"
#include "platform/video_screen.h"
#include "support/temp_dir.h"

class LineDropFixture : public ::testing::Test {
protected:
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

    static std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
        std::string out;
        for (const auto& l : lines) out += l + end;
        return out;
    }

    // A fresh context, the file written under name, then the reader.
    void ReadFile(const std::string& name, const std::string& bytes, void (*reader)()) {
        ResetDoorContext();
        dir_.Write(name, bytes);
        door.dropFilePath = dir_.File(name);
        reader();
    }
    void ReadLines(const std::string& name, const std::vector<std::string>& lines, void (*reader)()) {
        ReadFile(name, Join(lines), reader);
    }

    // Read, leave the call as it came (minutes left = minutes at entry),
    // write back, and return the file written.
    std::string RoundTrip(const std::string& name, const std::vector<std::string>& lines,
                          void (*reader)(), void (*writer)()) {
        ReadLines(name, lines, reader);
        door.minutesLeft = door.minutesAtEntry;
        writer();
        return dir_.Read(name);
    }

    std::string ErrorLog() const {
        return dir_.Exists("JAMBEX.ERR") ? dir_.Read("JAMBEX.ERR") : std::string();
    }

    TempDir dir_;
    pc::FakeClock clock_{pc::WallTime{2024, 3, 5, 14, 7, 30}};
    std::filesystem::path oldDir_;
};
