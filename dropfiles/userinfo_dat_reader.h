// The reader of USERINFO.DAT (type 8): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadUserInfoDat();
