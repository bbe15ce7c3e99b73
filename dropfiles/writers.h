// One writer per format that is written back; each rewrites door.dropFilePath
// (and, for types 1 and 2, its companion files) from the door context.
#pragma once

#include <cstdint>

void WritePcboardSys();   // 1, location 9921
void WriteUsersSys();     // 2, location 9924
void WriteDoorSys();      // 3, location 9919
void WriteCallInfoBbs();  // 4, location 9917
void WriteDorInfoDef();   // 6, location 9920
void WriteSfDoorsDat();   // 7, location 9922
void WriteUserInfoDat();  // 8, location 9923
void WriteTriBbsSys();    // 10, location 9950

[[noreturn]] void PutSysErrorHandler(int16_t code, int16_t location);

// At start: removes the temporary files an earlier door killed during its
// write-back left beside the line drop file this call will write back.
void RemoveWriteBackLeftovers();
