// The reader of GTUSER.BBS (type 9): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadGtUserBbs();
