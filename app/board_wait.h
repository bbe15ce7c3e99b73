// What a call does while a board's lock keeps it waiting: the caller's line
// and time are watched as at any prompt, and after a second the caller reads
// that the board is busy.
#pragma once

// The call's hooks for the user base's lock wait (userbase/board_lock).
void ArmBoardWait();

// The busy line's text and row.
inline constexpr const char* kBoardBusyText = "The Board Is Busy, One Moment Please . . .";
inline constexpr int kBoardBusyRow = 16;
