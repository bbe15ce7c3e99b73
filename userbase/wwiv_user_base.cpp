// WWIV: data/user.lst, records of 1024 bytes, record N at N x 1024 (0 is
// unused); the name in the first 31 bytes, the SL a byte at 584. The board
// takes flock(LOCK_EX) on the whole file for every open and re-reads the
// caller's record after the door.
#include <cstring>

#include "userbase/board_kinds.h"
#include "userbase/record_file.h"

namespace ub {

namespace {

constexpr int64_t kRecordSize = 1024;
constexpr int64_t kNameOffset = 0;
constexpr size_t kNameSize = 31;
constexpr int64_t kSlOffset = 584;

std::string Path(const UserBaseSetting& s) { return s.directory + "/user.lst"; }

struct Record {
    bool present = false;
    std::string name;
    uint8_t sl = 0;
};

Record ReadRecord(RecordFile& f, int64_t number) {
    Record r;
    if (number < 1) return r;
    uint8_t bytes[kRecordSize];
    if (!f.Read(number * kRecordSize, bytes, sizeof bytes)) return r;
    r.present = true;
    const char* name = reinterpret_cast<const char*>(bytes + kNameOffset);
    r.name.assign(name, strnlen(name, kNameSize));
    r.sl = bytes[kSlOffset];
    return r;
}

}  // namespace

BaseCaller FindWwiv(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = Path(s);
    c.number = keys.number;
    c.field = c.file + " offset " + std::to_string(keys.number * kRecordSize + kSlOffset) + " (SL byte)";
    try {
        RecordFile f(c.file, false);
        const Record r = ReadRecord(f, keys.number);
        if (!r.present) {
            c.problem = "no record under that number";
            return c;
        }
        c.name = r.name;
        c.level = r.sl;
        c.oldValue = std::to_string(r.sl);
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

std::string WriteWwiv(const UserBaseSetting& s, const CallerKeys& keys, int64_t level) {
    if (level < 0 || level > 255) return "level " + std::to_string(level) + " does not fit the SL byte (0-255)";
    try {
        RecordFile f(Path(s), true);
        if (!f.LockWholeFile(kLockWaitSeconds))
            return "the board's lock was not granted within " + std::to_string(kLockWaitSeconds) + " s";
        const Record r = ReadRecord(f, keys.number);
        if (!r.present) return "the record has gone";
        if (!NameMatches(r.name, keys)) return MismatchText(r.name);
        const uint8_t sl = static_cast<uint8_t>(level);
        if (sl != r.sl) f.Write(keys.number * kRecordSize + kSlOffset, &sl, 1);
    } catch (const FileError& e) {
        return e.what;
    }
    return {};
}

}  // namespace ub
