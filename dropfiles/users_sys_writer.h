// The writer of USERS.SYS (type 2), fields written in place; location 9924: rewrites the file from the door context.
#pragma once

void WriteUsersSys();
