// The reader of DOOR32.SYS (type 11): fills the door context from
// door.dropFilePath and sets door.dropFileType. The file is never written
// back: no board reads it after the door.
#pragma once

void ReadDoor32Sys();
