// What a write the dry run captured would change in its file as the file is
// now: the lines of a replaced line file that differ, the runs of bytes of a
// record written in place that differ, the line an append adds. Only what
// the write itself covers is read: a drop file can be far larger than the
// memory the door has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/dry_run.h"

namespace pc {

struct WriteChange {
    enum Kind {
        kAppendedLine,  // `after`: the line, without its line end
        kLine,          // line `first` (1-based): `before` (none when !hadBefore) -> `after`
        kLinesDropped,  // line `first` and any after it are not written again
        kBytes,         // bytes `first`-`last` (offsets in the file): `before` -> `after`, in hex
    };
    Kind kind = kLine;
    int64_t first = 0, last = 0;
    bool hadBefore = false;
    std::string before, after;
};

// The changes of `write`, in file order; `existed`: whether its file is
// there now (a file that cannot be read counts as empty).
std::vector<WriteChange> DiffCapturedWrite(const CapturedWrite& write, bool existed);

}  // namespace pc
