// The sysop's two status lines (rows 24 and 25) and the sysop-key help.
#pragma once

void StatusLine();
void SysopHelp();
