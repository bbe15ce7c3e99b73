// Mystic (1.10 layout): users.dat, packed records of 1536 bytes, user N at
// (N-1) x 1536; the handle a length-prefixed string of 30 at 8, the
// security level a little-endian 16-bit number at 921. The board locks
// nothing: it writes the record before the door and re-reads it after, so
// the door writes only while it runs.
#include <algorithm>

#include "userbase/board_kinds.h"
#include "userbase/record_file.h"

namespace ub {

namespace {

constexpr int64_t kRecordSize = 1536;
constexpr int64_t kHandleOffset = 8;
constexpr size_t kHandleMax = 30;
constexpr int64_t kSecurityOffset = 921;

std::string Path(const UserBaseSetting& s) { return s.directory + "/users.dat"; }

int64_t RecordAt(int64_t number) { return (number - 1) * kRecordSize; }

struct Record {
    bool present = false;
    std::string handle;
    int16_t security = 0;
};

Record ReadRecord(RecordFile& f, int64_t number) {
    Record r;
    if (number < 1) return r;
    uint8_t bytes[kRecordSize];
    if (!f.Read(RecordAt(number), bytes, sizeof bytes)) return r;
    r.present = true;
    const size_t length = std::min<size_t>(bytes[kHandleOffset], kHandleMax);
    r.handle.assign(reinterpret_cast<const char*>(bytes + kHandleOffset + 1), length);
    r.security = static_cast<int16_t>(bytes[kSecurityOffset] | (bytes[kSecurityOffset + 1] << 8));
    return r;
}

}  // namespace

BaseCaller FindMystic(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = Path(s);
    c.number = keys.number;
    c.field = c.file + " offset " + std::to_string(RecordAt(keys.number) + kSecurityOffset) + " (Security, 16 bits)";
    try {
        RecordFile f(c.file, false);
        const Record r = ReadRecord(f, keys.number);
        if (!r.present) {
            c.problem = "no record under that number";
            return c;
        }
        c.name = r.handle;
        c.level = r.security;
        c.oldValue = std::to_string(r.security);
        if (!NameMatches(r.handle, keys)) {
            c.problem = MismatchText(r.handle);
            return c;
        }
        c.found = true;
    } catch (const FileError& e) {
        c.problem = e.what;
    }
    return c;
}

std::string WriteMystic(const UserBaseSetting& s, const CallerKeys& keys, int64_t level) {
    if (level < -32768 || level > 32767)
        return "level " + std::to_string(level) + " does not fit the 16-bit Security field";
    try {
        RecordFile f(Path(s), true);
        const Record r = ReadRecord(f, keys.number);
        if (!r.present) return "the record has gone";
        if (!NameMatches(r.handle, keys)) return MismatchText(r.handle);
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(level));
        const uint8_t bytes[2] = {static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>(v >> 8)};
        if (static_cast<int16_t>(level) != r.security) f.Write(RecordAt(keys.number) + kSecurityOffset, bytes, 2);
    } catch (const FileError& e) {
        return e.what;
    }
    return {};
}

}  // namespace ub
