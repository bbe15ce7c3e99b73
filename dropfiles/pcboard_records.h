// The pieces the PCBOARD.SYS and USERS.SYS readers and writers share: the
// PCBOARD.SYS record, the caller's record in the BBS user file (both kept in
// the drop image's pcb part), and the companion file paths. Every step
// throws DoorFault; the callers' handlers attach their location numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dropfiles/record_fields.h"

namespace pcb {

constexpr size_t kPcbSysSize = 128;
constexpr size_t kUserRecordSize = 400;
constexpr size_t kUsersSysSize = 258;

// The PCBOARD.SYS beside a USERS.SYS path: its last nine characters
// (the name USERS.SYS) replaced by "PCBOARD.SYS".
std::string PcboardSysBeside(const std::string& usersSysPath);

// Reads record 1 of path into the image's pcbSysRecord (62 when shorter).
void LoadPcbSysRecord(const std::string& path);
// connectSpeed and portSpeed from the image's pcbSysRecord; ends the program
// at once, with nothing written, when the connect speed is empty.
void TakeLineSpeedsOrEnd();
// The sysop switches and flags at offsets 0 to 12 of the image's pcbSysRecord.
void TakeSwitchesAndFlags();

// Reads record door.userRecord of door.userFilePath into the image's
// userFileRecord: 53 when the file is missing, 63 when the record number is
// not positive or the record does not lie wholly inside the file.
void LoadUserFileRecord();
// The user record's YYMMDD date of the last call as "MM-DD-YY".
std::string LastCallDateFromRecord();

// Writes the fields the edit changed into the record at offset of path, the
// record whose name field is name; when the board has meanwhile cut the file
// short or put another record there, leaves the file as it is and says so
// in the error log (what names the record), and the write-back goes on.
void WriteRecordOrLeave(const rec::Edit& edit, const std::string& path, int64_t offset, pc::Extent name,
                        const std::string& what);

// Error 5 unless value is 0..255.
uint8_t OneByte(int64_t value);

// Puts the caller's fields into the image's userFileRecord and writes those
// that changed back into record door.userRecord of door.userFilePath,
// leaving the rest of the record as it is on disk now. Range checks come first, so a
// value out of range leaves the file untouched.
void WriteUserFileRecord();
// Puts the PCBOARD.SYS fields into the image's pcbSysRecord and writes those
// that changed back into record 1 of path; the language item only when
// withLanguage.
void WritePcbSysRecord(const std::string& path, bool withLanguage);

}  // namespace pcb
