// The sysop's two status lines (rows 24 and 25) and the sysop-key help.
#pragma once

// Brings the door's time fields up to the clock, then draws the lines (with
// a local display; without one the time fields are still brought up).
void StatusLine();
void SysopHelp();

// What brings the time fields up to the clock: the framework's bookkeeping,
// registered at start-up. None: the lines show the fields as they stand.
void SetStatusTimeKeeping(void (*keep)());
