// Time and carrier supervision.
#pragma once

#include <cstdint>
#include <string>

int32_t SecondsNow();
// The wall clock's minute of the day (0-1439) and its "HH:MM".
int16_t MinuteOfDayNow();
std::string TimeOfDayText();
void TimeAccounting();
void CheckTime(int32_t& lastKeyTime);
[[noreturn]] void CheckCarrier();
