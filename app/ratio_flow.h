// The door's main flow: settings, ratio, screens, decision, end.
#pragma once

// Never returns normally: every path ends in DoorExit.
void RatioMain();
