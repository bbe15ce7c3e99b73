/*
 * Fills the door context in three stages that depend on each other. The PCBOARD.SYS record gives
 * the call, the switches and the caller's record number; ReadPcboardDat then finds the path of the
 * user file; LoadUserFileRecord needs both to fetch the account. Fields that only these records
 * have go to the drop image, where the writers find them again.
 */
#include "dropfiles/pcboard_sys_reader.h"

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

void ReadPcboardSys() {
    // Moved on before each stage, so the handler's number tells which one failed: 50 for the drop
    // file, 60 for PCBOARD.DAT, 70 for the user file.
    int16_t location = 50;
    try {
        dropfile::PcbImage& pcbImage = dropfile::TheDropImage().pcb;
        door.dropFileType = dropfile::kPcboardSys;
        RequireDropFile(door.dropFilePath, location);
        pcb::LoadPcbSysRecord(door.dropFilePath);
        // Comes before the other fields because it ends the program when the record holds no
        // connect speed.
        pcb::TakeLineSpeedsOrEnd();

        pcb::TakeSwitchesAndFlags();
        const auto& s = pcbImage.pcbSysRecord;
        door.userRecord = rec::Get16(s, 23);
        door.firstName = text::Trim(rec::GetText(s, 25, 15));
        door.password = text::Trim(rec::GetText(s, 40, 12));
        door.logonMinute = rec::Get16(s, 52);
        door.minutesUsed = rec::Get16(s, 54);
        door.logonTime = rec::GetText(s, 56, 5);
        door.timeLimit = rec::Get16(s, 61);
        // Widened first, since 100 units already make 102400 bytes, more than 16 bits hold.
        pcbImage.downloadAllowanceBytes = int32_t{rec::Get16(s, 63)} * 1024;
        door.conference = rec::GetText(s, 65, 1);
        pcbImage.languageExtension = rec::GetText(s, 80, 4);
        door.fullName = text::Trim(rec::GetText(s, 84, 25));
        door.minutesAtEntry = rec::Get16(s, 109);
        door.nodeNumber = rec::GetByte(s, 111);
        // The port is a text character, so "2" gives 2, while the node just above is the raw value
        // of its byte.
        door.comPort = LineValue16(rec::GetText(s, 125, 1));

        location = 60;
        ReadPcboardDat();

        location = 70;
        pcb::LoadUserFileRecord();
        const auto& u = pcbImage.userFileRecord;
        door.city = text::Trim(rec::GetText(u, 25, 24));
        door.dataPhone = text::Trim(rec::GetText(u, 61, 13));
        door.homePhone = text::Trim(rec::GetText(u, 74, 13));
        door.lastCallDate = pcb::LastCallDateFromRecord();
        door.expertMode = rec::GetText(u, 98, 1);
        door.protocol = rec::GetText(u, 99, 1);
        door.lastScanDate = rec::GetText(u, 101, 6);
        // One byte on disk, so it is 0 to 255 here; OneByte holds it to the same range on the way
        // back.
        door.securityLevel = rec::GetByte(u, 107);
        door.timesOn = rec::Get16(u, 108);
        door.pageLength = rec::GetByte(u, 110);
        door.totalUploads = rec::Get16(u, 111);
        door.totalDownloads = rec::Get16(u, 113);
        door.userComment = rec::GetText(u, 123, 30);
        pcbImage.elapsedTimeOn = rec::Get16(u, 183);
        door.expirationDate = rec::GetText(u, 185, 6);
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
