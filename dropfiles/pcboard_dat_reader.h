// PCBOARD.DAT, the companion of PCBOARD.SYS and USERS.SYS: the path of the
// board's user file (PCBDAT names the file, else it is found beside the drop
// file), into door.userFilePath.
#pragma once

void ReadPcboardDat();
