// Everything the os floor keeps for the whole run, in one object the floor
// owns: the wait loop's sources and signal record, the clock in use, the
// open configuration file, the dry run in force, the drop file's path as
// upper-cased and as configured, and which standard descriptors were closed
// at start. Each module of the floor reads and writes only its own part.
#pragma once

#include <signal.h>

#include <cstddef>
#include <memory>
#include <string>

#include "os/text_file.h"

namespace pc {

class Clock;
class DryRun;
class WaitSource;

struct WaitLoopState {
    static constexpr size_t kMaxSources = 8;
    WaitSource* sources[kMaxSources] = {};
    size_t sourceCount = 0;
    volatile sig_atomic_t hangupSeen = 0;  // set by the signal handler
    int wakePipe[2] = {-1, -1};            // written by the signal handler
};

struct OsState {
    WaitLoopState wait;
    Clock* installedClock = nullptr;  // none: the system clock
    std::unique_ptr<TextFile> config;
    bool configAtFirstLine = false;
    DryRun* dryRun = nullptr;
    std::string dropPathUpperCased;  // both empty: no spelling to prefer
    std::string dropPathConfigured;
    bool closedAtStart[3] = {false, false, false};
};

// Made before main() runs, so the signal handlers, installed later, may use it
// from their first moment.
OsState& Os();

}  // namespace pc
