// The reader of PCBOARD.SYS (type 1), with PCBOARD.DAT and the caller's record of the user file: fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadPcboardSys();
