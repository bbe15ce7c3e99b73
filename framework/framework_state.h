// What the framework keeps from one of its procedures to the next, beside
// the door context, in one object this floor owns: the command line the door
// runs with, a caller's escape sequence being taken whole, and what the door
// is doing for --list.
#pragma once

#include <cstddef>
#include <string>

#include "framework/command_line.h"
#include "os/clock.h"

struct CallerKeyState {
    enum class Stage { kPlain, kAfterEsc, kCsi, kSs3 };
    Stage stage = Stage::kPlain;
    pc::MonoTime escAt{};  // when the ESC that may begin a sequence came
    size_t length = 0;     // bytes of the sequence so far
};

struct FrameworkState {
    CommandLine commandLine;
    CallerKeyState callerKeys;
    std::string activity = "starting";
    bool dropFileWrittenBack = false;  // DoorExit's write-back ended well
};

// Never destroyed: a viewer may ask what the door is doing from an exit
// handler, after static destructors.
FrameworkState& Framework();
