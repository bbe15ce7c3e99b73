#include "dropfiles/formats.h"

#include <string>

#include "core/door_context.h"
#include "dropfiles/callinfo_bbs_reader.h"
#include "dropfiles/callinfo_bbs_writer.h"
#include "dropfiles/chain_txt_reader.h"
#include "dropfiles/door32_sys_reader.h"
#include "dropfiles/door_sys_reader.h"
#include "dropfiles/door_sys_writer.h"
#include "dropfiles/dorinfo_def_reader.h"
#include "dropfiles/dorinfo_def_writer.h"
#include "dropfiles/gtuser_bbs_reader.h"
#include "dropfiles/pcboard_sys_reader.h"
#include "dropfiles/pcboard_sys_writer.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/sfdoors_dat_reader.h"
#include "dropfiles/sfdoors_dat_writer.h"
#include "dropfiles/tribbs_sys_reader.h"
#include "dropfiles/tribbs_sys_writer.h"
#include "dropfiles/userinfo_dat_reader.h"
#include "dropfiles/userinfo_dat_writer.h"
#include "dropfiles/users_sys_reader.h"
#include "dropfiles/users_sys_writer.h"
#include "os/config_file.h"

namespace {

// DOOR.SYS in the same directory gives what USERINFO.DAT does not.
void ReadUserInfoDatWithDoorSys() {
    const std::string path = door.dropFilePath;
    door.dropFilePath = path.substr(0, path.size() - 12) + "DOOR.SYS";
    ReadDoorSys();
    door.dropFilePath = path;
    ReadUserInfoDat();
}

// GTUSER.BBS does not name the port and node: the configuration's lines 5
// and 6 do, when it has them.
void ReadGtUserBbsWithPortLines() {
    std::string line;
    if (ReadConfigLine(line)) {
        door.comPortText = line;
        door.comPort = LineValue16(line);
        if (ReadConfigLine(line)) door.nodeNumber = LineValue16(line);
    }
    if (door.comPort < 1) door.comPort = 1;
    if (door.nodeNumber < 1) door.nodeNumber = 1;
    ReadGtUserBbs();
}

struct Procedures {
    int16_t type;
    void (*read)();
    void (*write)();  // nullptr: not written back
};

constexpr Procedures kProcedures[] = {
    {dropfile::kPcboardSys, ReadPcboardSys, WritePcboardSys},
    {dropfile::kUsersSys, ReadUsersSys, WriteUsersSys},
    {dropfile::kDoorSys, ReadDoorSys, WriteDoorSys},
    {dropfile::kCallInfoBbs, ReadCallInfoBbs, WriteCallInfoBbs},
    {dropfile::kChainTxt, ReadChainTxt, nullptr},
    {dropfile::kDorInfoDef, ReadDorInfoDef, WriteDorInfoDef},
    {dropfile::kSfDoorsDat, ReadSfDoorsDat, WriteSfDoorsDat},
    {dropfile::kUserInfoDat, ReadUserInfoDatWithDoorSys, WriteUserInfoDat},
    {dropfile::kGtUserBbs, ReadGtUserBbsWithPortLines, nullptr},
    {dropfile::kTriBbsSys, ReadTriBbsSys, WriteTriBbsSys},
    {dropfile::kDoor32Sys, ReadDoor32Sys, nullptr},
};

// One row per format, in the table's order, and a writer exactly where the
// format is written back.
constexpr bool MatchesFormats() {
    constexpr size_t n = sizeof kProcedures / sizeof kProcedures[0];
    if (n != sizeof dropfile::kFormats / sizeof dropfile::kFormats[0]) return false;
    for (size_t i = 0; i < n; ++i)
        if (kProcedures[i].type != dropfile::kFormats[i].type ||
            (kProcedures[i].write != nullptr) != dropfile::kFormats[i].writtenBack)
            return false;
    return true;
}
// GCC cannot compare a function's address with null in a constant
// expression under -fsanitize=undefined; the release build checks it.
#ifndef __SANITIZE_ADDRESS__
static_assert(MatchesFormats());
#endif

const Procedures* ProceduresOf(const dropfile::Format& format) {
    for (const Procedures& p : kProcedures)
        if (p.type == format.type) return &p;
    return nullptr;
}

}  // namespace

void ReadDropFile(const dropfile::Format& format) {
    if (const Procedures* p = ProceduresOf(format)) p->read();
}

void WriteDropFile(const dropfile::Format& format) {
    const Procedures* p = ProceduresOf(format);
    if (p && p->write) p->write();
}
