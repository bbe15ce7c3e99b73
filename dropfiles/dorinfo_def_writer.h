// The writer of DORINFOx.DEF (type 6); location 9920: rewrites the file from the door context.
#pragma once

void WriteDorInfoDef();
