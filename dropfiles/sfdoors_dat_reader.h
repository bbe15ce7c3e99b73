// The reader of SFDOORS.DAT (type 7): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadSfDoorsDat();
