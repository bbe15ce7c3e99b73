// The reader of TRIBBS.SYS (type 10): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadTriBbsSys();
