// What the door knows about each drop-file type as a whole: its name, and
// whether it carries the caller's message count at all.
#pragma once

#include <cstdint>

// 1 PCBOARD.SYS ... 10 TRIBBS.SYS; "none" for 0 and anything else.
inline const char* DropFileName(int16_t dropFileType) {
    constexpr const char* kNames[] = {"none",         "PCBOARD.SYS",  "USERS.SYS",   "DOOR.SYS",
                                      "CALLINFO.BBS", "CHAIN.TXT",    "DORINFOx.DEF", "SFDOORS.DAT",
                                      "USERINFO.DAT", "GTUSER.BBS",   "TRIBBS.SYS"};
    return dropFileType >= 1 && dropFileType <= 10 ? kNames[dropFileType] : kNames[0];
}

// Only DOOR.SYS (also read under USERINFO.DAT) and USERS.SYS hold the
// number of messages the caller has written; every other format leaves it 0.
inline bool CarriesMessageCount(int16_t dropFileType) {
    return dropFileType == 2 || dropFileType == 3 || dropFileType == 8;
}
