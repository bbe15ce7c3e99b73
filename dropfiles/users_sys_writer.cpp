#include "dropfiles/users_sys_writer.h"

#include <array>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/pcboard_records.h"
#include "dropfiles/putsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/record_fields.h"
#include "os/door_time.h"
#include "os/files.h"

namespace {

// Days before each month in a year of 365 days.
constexpr std::array<int32_t, 12> kDaysBefore{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The day number USERS.SYS keeps dates in, from the user record's YYMMDD
// text (blanks give 0).
int16_t DayNumber(const std::string& yymmdd) {
    const auto part = [&](size_t pos) {
        return pos < yymmdd.size() ? int32_t{LineValue16(yymmdd.substr(pos, 2))} : 0;
    };
    const int32_t year = 1900 + part(0);
    const int32_t month = part(2);
    const int32_t day = part(4);
    int32_t days = (year - 1900) * 36525 / 100 + day;
    if (month >= 1 && month <= 12) days += kDaysBefore[static_cast<size_t>(month - 1)];
    return rec::Low16(days);
}

// A count the door reads as its low 16 bits goes back as the 32-bit value
// read while the door has not changed it, so counts above 32767 survive.
void PutCount(rec::Edit& r, size_t offset, int16_t value) {
    if (rec::Low16(rec::Get32(r.record, offset)) != value) rec::Put32(r, offset, value);
}

}  // namespace

void WriteUsersSys() {
    const int16_t location = 9924;
    try {
        dropfile::UsersSysImage& own = dropfile::TheDropImage().usersSys;
        const dropfile::PcbImage& pcbImage = dropfile::TheDropImage().pcb;
        // Checked before anything is written, so a bad value leaves all
        // three files as the board wrote them.
        const uint8_t deleteFlag = pcb::OneByte(own.deleteFlag);
        pcb::OneByte(door.securityLevel);
        pcb::OneByte(door.pageLength);
        const int32_t elapsed = int32_t{pcbImage.elapsedTimeOn} + door.timeAdjust;
        if (elapsed < INT16_MIN || elapsed > INT16_MAX) throw DoorFault{err::kOverflow};

        pcb::WriteUserFileRecord();
        pcb::WritePcbSysRecord(pcb::PcboardSysBeside(door.dropFilePath), false);

        rec::Edit r(own.record);
        rec::PutByte(r, 39, 1);
        rec::PutText(r, 134, 6, TimeOfDayText());
        rec::PutText(r, 141, 1, door.protocol);
        rec::Put16(r, 145, rec::Low16(door.securityLevel));
        rec::PutByte(r, 149, static_cast<uint8_t>(door.pageLength));
        rec::Put16(r, 150, rec::Low16(door.totalUploads));
        rec::Put16(r, 152, rec::Low16(door.totalDownloads));
        rec::Put32(r, 154, own.dailyDownloadBytes);
        rec::Put16(r, 220, static_cast<int16_t>(elapsed));
        rec::Put16(r, 222, DayNumber(door.expirationDate));
        rec::Put16(r, 226, door.lastConference);
        rec::Put32(r, 228, own.totalDownloadBytes);
        rec::Put32(r, 232, own.totalUploadBytes);
        rec::PutByte(r, 236, deleteFlag);
        PutCount(r, 250, own.messagesRead);
        PutCount(r, 254, door.messagesLeft);
        pcb::WriteRecordOrLeave(r, door.dropFilePath, 0, {40, 26}, "the USERS.SYS record");
    } catch (const DoorFault& f) {
        PutSysErrorHandler(f.code, location);
    }
}
