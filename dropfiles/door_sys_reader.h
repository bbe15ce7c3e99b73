// The reader of DOOR.SYS (type 3): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadDoorSys();
