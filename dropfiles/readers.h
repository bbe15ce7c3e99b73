// One reader per drop-file format; each fills the door context from
// door.dropFilePath and sets door.dropFileType.
#pragma once

#include <cstdint>

void ReadPcboardSys();   // 1
void ReadPcboardDat();   // companion of types 1 and 2
void ReadUsersSys();     // 2
void ReadDoorSys();      // 3
void ReadCallInfoBbs();  // 4
void ReadChainTxt();     // 5
void ReadDorInfoDef();   // 6
void ReadSfDoorsDat();   // 7
void ReadUserInfoDat();  // 8
void ReadGtUserBbs();    // 9
void ReadTriBbsSys();    // 10

// The readers' module handler: ErrorReport with the step's location number.
[[noreturn]] void GetSysErrorHandler(int16_t code, int16_t location);
