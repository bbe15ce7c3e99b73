// A run that writes nothing, for checking a set-up: while a DryRun is in
// force (from its construction to its end) every write the door would make
// (line files replaced, records written in place, lines appended) is kept in
// `writes` and no file is touched, every end trace is kept in `traces`
// instead of going to the error log and the system log, and the door's
// clock is the run's own: it starts at the wall time now and moves only when
// a pause would wait, so the refusal screens' seconds keep nobody waiting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/clock.h"

namespace pc {

struct CapturedWrite {
    enum Kind { kReplace, kWriteAt, kAppend };
    Kind kind = kReplace;
    std::string path;  // resolved as the write would have resolved it
    int64_t offset = 0;  // kWriteAt
    std::string bytes;
};

class DryRun {
public:
    DryRun();
    ~DryRun();
    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    std::vector<CapturedWrite> writes;
    std::vector<std::string> traces;

private:
    FakeClock clock_;
    Clock* before_ = nullptr;
};

// The dry run in force, or nullptr when the door writes for real. Asked by
// the file layer and the end trace, the two places every write goes through.
DryRun* DryRunInForce();

}  // namespace pc
