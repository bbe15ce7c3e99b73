/*
 * Defines the door's one context and resets it by assigning a fresh one.
 */
#include "core/door_context.h"

DoorContext door;

void ResetDoorContext() { door = DoorContext{}; }
