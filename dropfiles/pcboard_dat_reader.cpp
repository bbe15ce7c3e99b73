/*
 * Finds the board's PCBOARD.DAT and takes one line of it, the path of the user file. Unless PCBDAT
 * names the file, its place is worked out from door.dropFileType and door.dropFilePath, so both
 * must be set before.
 */
#include "dropfiles/pcboard_dat_reader.h"

#include <cstdlib>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/text_items.h"
#include "os/files.h"
#include "os/text_file.h"

namespace {

constexpr size_t kPcboardDatLines = 119;
// Counted from 1, hence the - 1 where the line is picked.
constexpr size_t kUserFileLine = 29;

std::string PcboardDatPath() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("PCBDAT"); env != nullptr && *env != '\0') return env;
    if (door.dropFileType == dropfile::kUsersSys) {
        const std::string& p = door.dropFilePath;
        // PCB/USERS.SYS becomes PCB/PCBOARD.DAT; a path under nine characters leaves the bare
        // name.
        return p.substr(0, p.size() >= 9 ? p.size() - 9 : 0) + "PCBOARD.DAT";
    }
    const std::string p = text::Trim(door.dropFilePath);
    return p.substr(0, p.size() >= 3 ? p.size() - 3 : 0) + "DAT";
}

}  // namespace

void ReadPcboardDat() {
    const int16_t location = 60;
    try {
        // A PCBOARD.DAT has 119 lines; a shorter one is not the board's
        // file, even though only the user-file line is used.
        const auto lines = pc::ReadTextLines(PcboardDatPath(), kPcboardDatLines);
        if (lines.size() < kPcboardDatLines) throw DoorFault{err::kInputPastEnd};
        door.userFilePath = lines[kUserFileLine - 1];
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
