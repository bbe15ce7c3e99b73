// WWIV: data/user.lst, records of 1024 bytes, record N at N x 1024 (0 is
// unused); the name in the first 31 bytes, the SL a byte at 584. The board
// takes flock(LOCK_EX) on the whole file for every open and re-reads the
// caller's record after the door.
#include <cstring>

#include "userbase/board_kinds.h"
#include "userbase/record_user_base.h"

namespace ub {

namespace {

constexpr int64_t kRecordSize = 1024;
constexpr size_t kNameSize = 31;
constexpr int64_t kSlOffset = 584;

std::string Path(const UserBaseSetting& s) { return s.directory + "/user.lst"; }

UserRecord ReadRecord(RecordFile& f, int64_t number) {
    UserRecord r;
    if (number < 1) return r;
    uint8_t bytes[kRecordSize];
    if (!f.Read(number * kRecordSize, bytes, sizeof bytes)) return r;
    r.present = true;
    const char* name = reinterpret_cast<const char*>(bytes);
    r.name.assign(name, strnlen(name, kNameSize));
    r.level = bytes[kSlOffset];
    return r;
}

}  // namespace

BaseCaller FindWwiv(const UserBaseSetting& s, const CallerKeys& keys) {
    return FindInRecords(Path(s), keys,
                         Path(s) + " offset " + std::to_string(keys.number * kRecordSize + kSlOffset) + " (SL byte)",
                         ReadRecord);
}

std::string WriteWwiv(const UserBaseSetting& s, const BaseCaller&, const CallerKeys& keys, int64_t level,
        const std::string& /*levelName: the board keeps none*/) {
    if (level < 0 || level > 255) return "level " + std::to_string(level) + " does not fit the SL byte (0-255)";
    const uint8_t sl = static_cast<uint8_t>(level);
    return WriteInRecords(Path(s), keys, true, ReadRecord, level,
                          [&](RecordFile& f) { f.Write(keys.number * kRecordSize + kSlOffset, &sl, 1); });
}

}  // namespace ub
