// The writer of CALLINFO.BBS (type 4); location 9917: rewrites the file from the door context.
#pragma once

void WriteCallInfoBbs();
