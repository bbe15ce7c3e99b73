// The caller in a board's file of fixed-size records: what WWIV's and
// Mystic's user files share, the record read by the board's own layout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "userbase/record_file.h"
#include "userbase/user_base.h"

namespace ub {

// One record as a board's layout reads it.
struct UserRecord {
    bool present = false;  // the file holds the record whole
    std::string name;
    int64_t level = 0;
};

using ReadUserRecord = std::function<UserRecord(RecordFile&, int64_t number)>;

// Reads the caller's record (no lock) and checks its name; field says what
// a change would write.
BaseCaller FindInRecords(const std::string& path, const CallerKeys& keys, const std::string& field,
                         const ReadUserRecord& read);

// Under the board's lock (boardLocks false: the board takes none) reads the
// record afresh, checks the name again and, when the level differs, lets
// write put it. Empty on success; otherwise why nothing was written.
std::string WriteInRecords(const std::string& path, const CallerKeys& keys, bool boardLocks, const ReadUserRecord& read,
                           int64_t level, const std::function<void(RecordFile&)>& write);

}  // namespace ub
