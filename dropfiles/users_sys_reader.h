// The reader of USERS.SYS (type 2), with the PCBOARD.SYS beside it: fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadUsersSys();
