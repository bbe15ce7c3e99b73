// The reader of CHAIN.TXT (type 5): fills the door context from door.dropFilePath
// and sets door.dropFileType.
#pragma once

void ReadChainTxt();
