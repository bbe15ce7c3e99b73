/*
 * Gathers the caller's data from several binary records, of which the drop file itself is the
 * last. First comes the PCBOARD.SYS beside it, then ReadPcboardDat, then the user file record,
 * then USERS.SYS. The raw images stay in the drop image, and decoded values go to the door context
 * or, where it has no field, to the image parts. The location number moves on with each stage, so
 * a DoorFault is reported with the number of the stage it came from.
 */
#include "dropfiles/users_sys_reader.h"

#include <array>
#include <string>
#include <string_view>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/pcboard_dat_reader.h"
#include "dropfiles/pcboard_records.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/record_fields.h"
#include "dropfiles/text_items.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "screen/video_screen.h"
#include "terminal/delay.h"
#include "terminal/local_notice.h"

namespace {

// The same image that ReadUsersSys loads, so UsersText and Low16Of32 give the caller's data only
// after that load.
const std::array<uint8_t, 258>& Record() { return dropfile::TheDropImage().usersSys.record; }

// Text fields may be NUL-padded or NUL-terminated.
std::string UsersText(size_t offset, size_t width) {
    // NULs are turned into blanks before the trim because Trim removes blanks only; a field padded
    // with NULs would otherwise keep them.
    std::string text = rec::GetText(Record(), offset, width);
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text::Trim(text);
}

// For a four-byte count whose target field has two bytes: the upper half is dropped.
int16_t Low16Of32(size_t offset) { return rec::Low16(rec::Get32(Record(), offset)); }

}  // namespace

void ReadUsersSys() {
    int16_t location = 80;
    try {
        dropfile::UsersSysImage& own = dropfile::TheDropImage().usersSys;
        dropfile::PcbImage& pcbImage = dropfile::TheDropImage().pcb;
        door.dropFileType = dropfile::kUsersSys;
        const std::string pcbSysPath = pcb::PcboardSysBeside(door.dropFilePath);
        // A file longer than the record passes; only a shorter one stops the run here, before
        // fields are taken at offsets it might not reach.
        if (pc::FileSize(pc::ResolvePath(pcbSysPath)) < static_cast<int64_t>(pcb::kPcbSysSize)) {
            // Before the line is open: for the sysop only.
            LocalDisplayOn();
            LocalBell();
            LocalPrint("Error reading PCBOARD.SYS", pc::Screen().colour);
            LocalNewLine();
            TraceEnd("Error reading PCBOARD.SYS " + QuotedPath(pcbSysPath) + " beside USERS.SYS: shorter than its record");
            DelayOrLocalKey(4);
            EndProgram();
        }
        pcb::LoadPcbSysRecord(pcbSysPath);
        pcb::TakeLineSpeedsOrEnd();

        pcb::TakeSwitchesAndFlags();
        // A reference to the loaded image, not a copy. The offsets below count bytes from 0.
        const auto& s = pcbImage.pcbSysRecord;
        door.userRecord = rec::Get16(s, 23);
        // The field counts units of 1024 bytes: 100 gives 102400. Even the largest 16-bit value,
        // 32767, gives 33553408 and fits the 32-bit result.
        pcbImage.downloadAllowanceBytes = int32_t{rec::Get16(s, 63)} * 1024;
        door.firstName = text::Trim(rec::GetText(s, 25, 15));
        // The minute has a field of its own in this record, so it is not worked out from the time
        // text with MinuteOfDay as other readers do.
        door.logonMinute = rec::Get16(s, 52);
        door.logonTime = rec::GetText(s, 56, 5);
        door.timeLimit = rec::Get16(s, 61);
        door.minutesAtEntry = rec::Get16(s, 109);
        door.nodeNumber = rec::GetByte(s, 111);
        // The port is a single text character, not a binary number; a blank gives 0. No DropItem
        // is needed, as one character cannot exceed the field.
        door.comPort = LineValue16(rec::GetText(s, 125, 1));
        door.conference = rec::GetText(s, 65, 1);

        // Set before the call, as are the later changes, so that a fault inside the step already
        // carries the new number.
        location = 60;
        ReadPcboardDat();

        location = 100;
        pcb::LoadUserFileRecord();
        door.lastScanDate = rec::GetText(pcbImage.userFileRecord, 101, 6);
        door.expirationDate = rec::GetText(pcbImage.userFileRecord, 185, 6);
        door.lastCallDate = pcb::LastCallDateFromRecord();

        location = 110;
        // Reads from the start of the file. The UsersText calls below look at this image, so they
        // must stay after the load.
        rec::Load(own.record, pc::ReadAt(pc::ResolvePath(door.dropFilePath), 0, pcb::kUsersSysSize));
        const auto& u = own.record;
        door.fullName = UsersText(40, 26);
        door.city = UsersText(66, 25);
        door.password = UsersText(91, 13);
        door.dataPhone = UsersText(104, 14);
        door.homePhone = UsersText(118, 14);
        // Byte 1 means "Y" and each other value "N"; assign replaces the old text with that one
        // letter.
        door.expertMode.assign(1, rec::GetByte(u, 140) == 1 ? 'Y' : 'N');
        door.protocol = rec::GetText(u, 141, 1);
        door.securityLevel = rec::Get16(u, 145);
        door.timesOn = rec::Get16(u, 147);
        door.pageLength = rec::GetByte(u, 149);
        door.totalUploads = rec::Get16(u, 150);
        door.totalDownloads = rec::Get16(u, 152);
        own.dailyDownloadBytes = rec::Get32(u, 154);
        door.userComment = UsersText(158, 31);
        pcbImage.elapsedTimeOn = rec::Get16(u, 220);
        door.lastConference = rec::Get16(u, 226);
        own.totalDownloadBytes = rec::Get32(u, 228);
        own.totalUploadBytes = rec::Get32(u, 232);
        own.deleteFlag = rec::GetByte(u, 236);
        own.messagesRead = Low16Of32(250);
        // These four bytes, 254 to 257, are the last of the 258-byte record.
        door.messagesLeft = Low16Of32(254);
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
