// Mystic (1.10 layout): users.dat, packed records of 1536 bytes, user N at
// (N-1) x 1536; the handle a length-prefixed string of 30 at 8, the
// security level a little-endian 16-bit number at 921. The board locks
// nothing: it writes the record before the door and re-reads it after, so
// the door writes only while it runs.
#include <algorithm>

#include "core/little_endian.h"

#include "userbase/board_kinds.h"
#include "userbase/record_user_base.h"

namespace ub {

namespace {

constexpr int64_t kRecordSize = 1536;
constexpr int64_t kHandleOffset = 8;
constexpr size_t kHandleMax = 30;
constexpr int64_t kSecurityOffset = 921;

std::string Path(const UserBaseSetting& s) { return s.directory + "/users.dat"; }

int64_t SecurityAt(int64_t number) { return (number - 1) * kRecordSize + kSecurityOffset; }

UserRecord ReadRecord(RecordFile& f, int64_t number) {
    UserRecord r;
    if (number < 1) return r;
    uint8_t bytes[kRecordSize];
    if (!f.Read((number - 1) * kRecordSize, bytes, sizeof bytes)) return r;
    r.present = true;
    const size_t length = std::min<size_t>(bytes[kHandleOffset], kHandleMax);
    r.name.assign(reinterpret_cast<const char*>(bytes + kHandleOffset + 1), length);
    r.level = static_cast<int16_t>(le::U16(bytes + kSecurityOffset));
    return r;
}

}  // namespace

BaseCaller FindMystic(const UserBaseSetting& s, const CallerKeys& keys) {
    return FindInRecords(Path(s), keys,
                         Path(s) + " offset " + std::to_string(SecurityAt(keys.number)) + " (Security, 16 bits)",
                         ReadRecord);
}

std::string WriteMystic(const UserBaseSetting& s, const BaseCaller&, const CallerKeys& keys, int64_t level,
        const std::string& /*levelName: the board keeps none*/) {
    if (level < -32768 || level > 32767)
        return "level " + std::to_string(level) + " does not fit the 16-bit Security field";
    uint8_t bytes[2];
    le::PutU16(bytes, static_cast<uint16_t>(static_cast<int16_t>(level)));
    // No lock: the board takes none, and waits while the door runs.
    return WriteInRecords(Path(s), keys, false, ReadRecord, level,
                          [&](RecordFile& f) { f.Write(SecurityAt(keys.number), bytes, 2); });
}

}  // namespace ub
