// The writer of DOOR.SYS (type 3); location 9919: rewrites the file from the door context.
#pragma once

void WriteDoorSys();
