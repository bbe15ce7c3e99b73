/*
 * Reads the 13 lines of a DORINFOx.DEF file into the global door context, and keeps the sysop's
 * name and the last line in the shared drop image. The node number comes from the file name, not
 * from a line. The order of steps counts: the speed line is taken first, the port may then
 * override it, and the port speed is copied at the end. Items the format does not carry get fixed
 * values or the time of reading.
 */
#include "dropfiles/dorinfo_def_reader.h"

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"
#include "os/clock.h"

using dropfile::DropItem;

namespace {

constexpr int kDorInfoLines = 13;

// The node digit: the eighth of the name's last twelve characters, as in
// DORINFO3.DEF. A letter or a missing digit gives node 1.
int16_t NodeFromFileName(const std::string& path) {
    std::string tail = path.size() > 12 ? path.substr(path.size() - 12) : path;
    // For a path ending in DORINFO3.DEF, index 7 of the tail is "3". The size test keeps substr
    // from throwing on a short name. One character is read, so the node is from 1 to 9.
    int16_t node = tail.size() >= 8 ? LineValue16(tail.substr(7, 1)) : 0;
    return node <= 0 ? int16_t{1} : node;
}

}  // namespace

void ReadDorInfoDef() {
    int16_t location = 40;
    try {
        dropfile::DorInfoImage& own = dropfile::TheDropImage().dorInfo;
        using dropitems::Line;
        door.dropFileType = dropfile::kDorInfoDef;
        RequireDropFile(door.dropFilePath, location);
        std::vector<std::string> lines = ReadDropLines(door.dropFilePath, kDorInfoLines, true);
        auto item = [&](int n) -> const std::string& { return Line(lines, n); };

        dropfile::TheDropImage().bbsName = item(1);
        own.sysopFirst = item(2);
        own.sysopLast = item(3);
        door.comPortText = item(4);
        door.baudLine = item(5);
        // "19200 BAUD,N,8,1" gives the speed "19200". Without a blank, connectSpeed keeps the
        // value it had before.
        size_t blank = item(5).find(' ');
        if (blank != std::string::npos) door.connectSpeed = item(5).substr(0, blank);

        // After the speed line, so that a local port overrides its speed.
        door.comPort = 1;
        if (item(4) == "COM0") {
            door.localMode = 1;
            door.connectSpeed = "LOCAL";
        }
        // A port other than 0 replaces the default of 1 and clears local mode. For COM0 comPort
        // stays 1, so localMode, not the port number, tells a local call.
        if (const int16_t port = dropitems::ComPortOfName(item(4), dropitems::PortColon::kNever)) {
            door.comPort = port;
            door.localMode = 0;
        }

        door.recordLockingText = item(6);
        door.firstName = item(7);
        door.lastName = item(8);
        door.fullName = door.firstName + " " + door.lastName;
        door.city = item(9);
        door.graphicsText = item(10);
        // Only "0", after leading blanks are dropped, turns graphics off; any other text, or an
        // empty line, gives -1.
        door.graphicsMode = text::TrimLeft(item(10)) == "0" ? 0 : -1;
        door.securityLevel = LineValue32(item(11), DropItem::kSecurityLevel);
        door.minutesAtEntry = LineValue16(item(12), DropItem::kMinutesAtEntry);
        own.line13 = item(13);

        door.nodeNumber = NodeFromFileName(door.dropFilePath);
        door.localDisplay = -1;
        // Copied only after the port is settled, so a COM0 call has "LOCAL" here too.
        door.portSpeed = door.connectSpeed;
        LogonAtTimeOfReading();
        // No line of this format gives the number of calls or the last call date, so both get
        // fixed values.
        door.timesOn = 1;
        door.lastCallDate = "01-01-80";
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
