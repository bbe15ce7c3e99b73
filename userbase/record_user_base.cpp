/*
 * Finds a caller's record and changes its level, leaving the layout to the functions passed in.
 * Both paths take the record by number and then require its name to match the keys, as a number
 * alone could lead to another user. A FileError ends here as text.
 */
#include "userbase/record_user_base.h"

namespace ub {

BaseCaller FindInRecords(const std::string& path, const CallerKeys& keys, const std::string& field,
                         const ReadUserRecord& read) {
    BaseCaller c;
    c.file = path;
    c.number = keys.number;
    c.field = field;
    try {
        RecordFile f(path, false);
        const UserRecord r = read(f, keys.number);
        if (!r.present) {
            c.problem = "no record under that number";
            return c;
        }
        // Filled before the name check, so a mismatch still shows whose record it is, with found
        // left false.
        c.name = r.name;
        c.level = r.level;
        c.oldValue = std::to_string(r.level);
        if (!NameMatches(r.name, keys)) {
            c.problem = MismatchText(r.name);
            return c;
        }
        c.found = true;
    } catch (const FileError& e) {
        c.problem = e.what;
    }
    return c;
}

std::string WriteInRecords(const std::string& path, const CallerKeys& keys, bool boardLocks, const ReadUserRecord& read,
                           int64_t level, const std::function<void(RecordFile&)>& write) {
    try {
        RecordFile f(path, true);
        if (boardLocks) {
            const LockOutcome lock = f.LockWholeFile();
            if (lock != LockOutcome::kTaken) return LockNotTaken(lock);
        }
        const UserRecord r = read(f, keys.number);
        if (!r.present) return "the record has gone";
        if (!NameMatches(r.name, keys)) return MismatchText(r.name);
        // A record already at 50 when 50 is asked for is not written, and the result is still
        // success.
        if (r.level != level) write(f);
    } catch (const FileError& e) {
        return e.what;
    }
    return {};
}

}  // namespace ub
