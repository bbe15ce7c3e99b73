// Opening the caller's line the one way start-up does it, shared by
// start-up and the idle-time line reset.
#pragma once

// ComOpen on door.comPort (FOSSIL path when door.fossilMode is 1, else the
// UART with door.irq); a FOSSIL driver that does not answer ends the door
// with "Fossil Driver Not Initialized!". Throws DoorFault from ComOpen.
void OpenCallerLine();
// The idle reset of the open line (same driver check as the open).
void ResetCallerLine();
