// The writer of SFDOORS.DAT (type 7); location 9922: rewrites the file from the door context.
#pragma once

void WriteSfDoorsDat();
