/*
 * Moves fixed-offset fields between two binary records and the door context. The load functions
 * fill the drop image, the take functions copy fields from it, and the write functions lay an edit
 * over the same image, so a record has to be loaded before it is written. Both writes pass through
 * WriteRecordOrLeave, which checks the name on disk first.
 */
#include "dropfiles/pcboard_records.h"

#include "dropfiles/drop_image.h"
#include "dropfiles/record_fields.h"
#include "dropfiles/text_items.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "terminal/error_report.h"

namespace pcb {
namespace {

dropfile::PcbImage& Image() { return dropfile::TheDropImage().pcb; }

// Characters start..start+len-1 (1-based), as far as the text goes.
std::string Mid(const std::string& text, size_t start, size_t len) {
    // Short or blank items give an empty piece here, where substr would throw for a start beyond
    // the end.
    if (start == 0 || start > text.size()) return {};
    return text.substr(start - 1, len);
}

int64_t UserRecordOffset() {
    // Records count from 1, so record 1 lies at offset 0 and record 3 at 800; the product is taken
    // in 64 bits.
    return (static_cast<int64_t>(door.userRecord) - 1) * static_cast<int64_t>(kUserRecordSize);
}

}  // namespace

std::string PcboardSysBeside(const std::string& usersSysPath) {
    // Nine is the length of "USERS.SYS": "C:\BBS\USERS.SYS" keeps "C:\BBS\", and a path shorter
    // than that becomes the bare "PCBOARD.SYS".
    const size_t keep = usersSysPath.size() >= 9 ? usersSysPath.size() - 9 : 0;
    return usersSysPath.substr(0, keep) + "PCBOARD.SYS";
}

void LoadPcbSysRecord(const std::string& path) {
    rec::Load(Image().pcbSysRecord, pc::ReadAt(pc::ResolvePath(path), 0, kPcbSysSize));
}

void TakeLineSpeedsOrEnd() {
    std::string speed = text::Trim(rec::GetText(Image().pcbSysRecord, 18, 5));
    // Only ASCII letters are raised, so "Local" and "LOCAL" come out the same.
    for (char& c : speed)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    door.connectSpeed = speed;
    door.portSpeed = text::Trim(rec::GetText(Image().pcbSysRecord, 13, 5));
    // No connect speed: end at once, with nothing written back.
    if (door.connectSpeed.empty()) {
        TraceEnd("PCBOARD.SYS " + QuotedPath(door.dropFilePath) + " gives no connect speed: no caller");
        EndProgram();
    }
}

void TakeSwitchesAndFlags() {
    const auto& s = Image().pcbSysRecord;
    door.localDisplay = rec::SwitchValue(rec::GetText(s, 0, 2));
    door.printerOn = rec::SwitchValue(rec::GetText(s, 2, 2));
    door.pageBell = rec::SwitchValue(rec::GetText(s, 4, 2));
    door.callerAlarm = rec::SwitchValue(rec::GetText(s, 6, 2));
    door.sysopNextFlag = text::Trim(rec::GetText(s, 8, 1));
    // Bytes 9 and 10 are only read: WritePcbSysRecord puts nothing there.
    door.errorCorrected = rec::GetText(s, 9, 2) == "-1" ? 1 : 0;
    const bool graphics = rec::GetByte(s, 11) == 'Y';
    door.graphicsText.assign(1, graphics ? 'Y' : 'N');
    door.graphicsMode = graphics ? -1 : 0;
    Image().nodeChatStatus = rec::GetText(s, 12, 1);
}

void LoadUserFileRecord() {
    const std::string path = pc::ResolvePath(door.userFilePath);
    const int64_t size = pc::FileSize(path);
    if (door.userRecord <= 0) throw DoorFault{err::kBadRecordNumber};
    // A record that is not wholly there would be written back as a new,
    // half-invented account, so it is refused here.
    const int64_t offset = UserRecordOffset();
    // The end of the record counts, not its start: in a file of 1000 bytes record 2 ends at 800
    // and is taken, while record 3 would end at 1200 and is refused.
    if (offset + static_cast<int64_t>(kUserRecordSize) > size) throw DoorFault{err::kBadRecordNumber};
    rec::Load(Image().userFileRecord, pc::ReadAt(path, offset, kUserRecordSize));
}

std::string LastCallDateFromRecord() {
    const std::string yymmdd = text::Trim(rec::GetText(Image().userFileRecord, 87, 6));
    // "950314" becomes "03-14-95"; a blank field becomes "--", since each piece is then empty.
    return Mid(yymmdd, 3, 2) + "-" + Mid(yymmdd, 5, 2) + "-" + Mid(yymmdd, 1, 2);
}

void WriteRecordOrLeave(const rec::Edit& edit, const std::string& path, int64_t offset, pc::Extent name,
                        const std::string& what) {
    // A refusal is logged and not thrown, so a caller with another record still to write carries
    // on to it.
    if (rec::WriteChanged(edit, path, offset, name)) return;
    ErrorLogNote(what + " in " + QuotedPath(path) + " is no longer the one read (the file is shorter, or the name "
                 "there differs): left as it is");
}

uint8_t OneByte(int64_t value) {
    // Without this check the cast would wrap, and a level of 256 would be stored as 0.
    if (value < 0 || value > 255) throw DoorFault{err::kIllegalFunctionCall};
    return static_cast<uint8_t>(value);
}

void WriteUserFileRecord() {
    const uint8_t level = OneByte(door.securityLevel);
    const uint8_t pageLength = OneByte(door.pageLength);
    if (door.userRecord <= 0) throw DoorFault{err::kBadRecordNumber};

    // Only the fields the call changed go to disk: the board may have
    // updated the caller's record while the door ran, and that must survive.
    rec::Edit r(Image().userFileRecord);
    rec::PutText(r, 25, 24, door.city);
    rec::PutText(r, 61, 13, door.dataPhone);
    rec::PutText(r, 74, 13, door.homePhone);
    // A date that does not come back to the same bytes (blanks, a short
    // item) stays as the board wrote it unless the door changed it.
    if (door.lastCallDate != LastCallDateFromRecord()) {
        const std::string& d = door.lastCallDate;
        // The reverse of LastCallDateFromRecord: "03-14-95" gives back "950314".
        rec::PutText(r, 87, 6, Mid(d, 7, 2) + Mid(d, 1, 2) + Mid(d, 4, 2));
    }
    rec::PutText(r, 98, 1, door.expertMode);
    rec::PutText(r, 99, 1, door.protocol);
    rec::PutText(r, 101, 6, door.lastScanDate);
    rec::PutByte(r, 107, level);
    rec::Put16(r, 108, door.timesOn);
    rec::PutByte(r, 110, pageLength);
    rec::Put16(r, 111, rec::Low16(door.totalUploads));
    rec::Put16(r, 113, rec::Low16(door.totalDownloads));
    rec::PutText(r, 123, 30, door.userComment);
    rec::PutText(r, 185, 6, door.expirationDate);

    // The extent is the caller's name, the first 25 bytes of the record, which shows whether the
    // record on disk is still this caller's.
    WriteRecordOrLeave(r, door.userFilePath, UserRecordOffset(), {0, 25},
                       "user record " + std::to_string(door.userRecord));
}

void WritePcbSysRecord(const std::string& path, bool withLanguage) {
    rec::Edit r(Image().pcbSysRecord);
    rec::PutText(r, 0, 2, rec::SwitchText(door.localDisplay));
    rec::PutText(r, 2, 2, rec::SwitchText(door.printerOn));
    rec::PutText(r, 4, 2, rec::SwitchText(door.pageBell));
    rec::PutText(r, 6, 2, rec::SwitchText(door.callerAlarm));
    rec::PutText(r, 8, 1, door.sysopNextFlag);
    rec::PutText(r, 11, 1, door.graphicsText);
    rec::PutText(r, 12, 1, Image().nodeChatStatus);
    rec::Put16(r, 54, door.minutesUsed);
    // The image holds bytes and the record holds units of 1024, so 102400 goes out as 100 and a
    // remainder below 1024 is dropped.
    rec::Put16(r, 63, rec::Low16(Image().downloadAllowanceBytes / 1024));
    // When withLanguage is false, bytes 80 to 83 get no edit and stay as they are.
    if (withLanguage) rec::PutText(r, 80, 4, text::Trim(Image().languageExtension));
    // ReadPcboardSys takes this same item as minutesAtEntry; what goes back is the time left now.
    rec::Put16(r, 109, door.minutesLeft);

    WriteRecordOrLeave(r, path, 0, {84, 25}, "the PCBOARD.SYS record");
}

}  // namespace pcb
