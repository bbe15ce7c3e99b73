// The reader of CALLINFO.BBS (type 4): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadCallInfoBbs();
