// The door's time bookkeeping: the minutes in the door, used and left, from
// the clock, the minutes the drop file gave and the sysop's adjustments.
#pragma once

// Brings door.nowMinute, minutesInDoor, minutesUsed and minutesLeft up to
// the clock. The status line runs it before each drawing (registered at
// start-up), so what it shows is always now.
void TimeAccounting();
