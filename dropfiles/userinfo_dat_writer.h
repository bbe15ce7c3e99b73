// The writer of USERINFO.DAT (type 8); location 9923: rewrites the file from the door context.
#pragma once

void WriteUserInfoDat();
