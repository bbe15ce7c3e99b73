// The writer of PCBOARD.SYS (type 1) and the caller's user record, fields written in place; location 9921: rewrites the file from the door context.
#pragma once

void WritePcboardSys();
