// The door's readings of the wall clock, for every floor that shows or
// records a time (the bookkeeping of its minutes is the framework's).
#pragma once

#include <cstdint>
#include <string>

int32_t SecondsNow();
// The wall clock's minute of the day (0-1439) and its "HH:MM".
int16_t MinuteOfDayNow();
std::string TimeOfDayText();
