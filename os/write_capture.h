// A dry run makes every write of the door (line files replaced, records
// written in place, log lines appended) into a record of what would have
// been written, and touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct CapturedWrite {
    enum Kind { kReplace, kWriteAt, kAppend };
    Kind kind = kReplace;
    std::string path;  // resolved as the write would have resolved it
    int64_t offset = 0;  // kWriteAt
    std::string bytes;
};

// While set, the file services capture into `into` instead of writing;
// nullptr (the default) writes for real.
void CaptureWrites(std::vector<CapturedWrite>* into);
// The capture in force, or nullptr.
std::vector<CapturedWrite>* WriteCapture();

}  // namespace pc
