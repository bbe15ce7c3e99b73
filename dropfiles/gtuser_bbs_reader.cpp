/*
 * Parses the single line of GTUSER.BBS into the door context. The first character is the security
 * level code, eight blanks then bound items 2 to 8, and the last five characters are the logon
 * time. From that time, the clock and the smaller of two limits it works out the minutes at entry.
 * A DoorFault ends in GetSysErrorHandler.
 */
#include "dropfiles/gtuser_bbs_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "dropfiles/getsys_errors.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_items.h"
#include "os/clock.h"

namespace {

constexpr size_t kBlanks = 8;

// The level code: z..a are 1..26, Z..A 27..52, 9..0 53..62, anything else 63.
int32_t LevelFromCode(char c) {
    if (c >= 'a' && c <= 'z') return 123 - c;
    if (c >= 'A' && c <= 'Z') return 117 - c;
    if (c >= '0' && c <= '9') return 110 - c;
    return 63;
}

// Positions of the eight blanks that cut the line into items. The seventh is
// looked for from the second character after the sixth on.
std::array<size_t, kBlanks> FindBlanks(const std::string& line) {
    std::array<size_t, kBlanks> at{};
    size_t from = 0;
    for (size_t k = 0; k < kBlanks; ++k) {
        // With two blanks after the sixth item, a search from the very next character would find
        // the second blank and leave item 7 empty; starting one further on steps over it.
        if (k == 6) ++from;
        at[k] = line.find(' ', from);
        if (at[k] == std::string::npos) throw DoorFault{err::kIllegalFunctionCall};
        from = at[k] + 1;
    }
    return at;
}

}  // namespace

void ReadGtUserBbs() {
    int16_t location = 45;
    try {
        door.dropFileType = dropfile::kGtUserBbs;
        RequireDropFile(door.dropFilePath, location);
        std::string line = ReadDropLines(door.dropFilePath, 1, true)[0];
        if (line.empty()) throw DoorFault{err::kIllegalFunctionCall};

        door.securityLevel = LevelFromCode(line[0]);

        std::array<size_t, kBlanks> blank = FindBlanks(line);
        // Item k runs from blank k-1 up to blank k.
        auto item = [&](size_t k) {
            // k must be 2 to 8: item 2 lies between blank[0] and blank[1]. The slice begins with
            // its leading blank, which Trim takes off.
            return text::Trim(line.substr(blank[k - 2], blank[k - 1] - blank[k - 2]));
        };

        door.firstName = item(2);
        door.lastName = item(3) == ";" ? std::string(" ") : item(3);
        door.fullName = door.firstName + " " + door.lastName;

        std::string speed = item(4);
        size_t comma = speed.find(',');
        // "19200,2400" gives port speed 19200 and connect speed 2400; without a comma portSpeed is
        // left as it was.
        if (comma != std::string::npos) {
            door.portSpeed = text::TrimLeft(speed.substr(0, comma));
            door.connectSpeed = text::TrimRight(speed.substr(comma + 1));
        } else {
            door.connectSpeed = speed;
        }
        if (speed.find("LOCAL") != std::string::npos) {
            door.connectSpeed = "LOCAL";
            door.localMode = 1;
        }

        if (item(5) == "ANSI") door.graphicsMode = -1;
        door.lastCallDate = item(6);
        int16_t allowed = LineValue16(item(7));
        int16_t secondLimit = LineValue16(item(8));
        if (secondLimit < allowed) allowed = secondLimit;

        door.logonTime = line.size() > 5 ? line.substr(line.size() - 5) : line;
        door.logonMinute = MinuteOfDay(door.logonTime);

        // No correction across midnight: a logon "later" than now adds minutes.
        pc::WallTime now = pc::CurrentClock().Now();
        int32_t elapsed = now.hour * 60 + now.minute - door.logonMinute;
        // With 45 minutes allowed, a logon at 20:10 (1210) and the clock at 20:25 (1225), 15 have
        // elapsed and 30 remain.
        door.minutesAtEntry = dropitems::Fit16(int64_t{allowed} - elapsed);

        door.localDisplay = -1;
    } catch (const DoorFault& f) {
        GetSysErrorHandler(f.code, location);
    }
}
