// The writer of TRIBBS.SYS (type 10); location 9950: rewrites the file from the door context.
#pragma once

void WriteTriBbsSys();
