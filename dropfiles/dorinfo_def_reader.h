// The reader of DORINFOx.DEF (type 6): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadDorInfoDef();
