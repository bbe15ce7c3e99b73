// The ANSI probe: asks the caller's terminal for its cursor position once,
// after start-up and before the first screen.
#pragma once

// Sets door.ansiDetected to -1 for a local call or a terminal that answers
// in time; never clears it.
void DetectAnsi();
