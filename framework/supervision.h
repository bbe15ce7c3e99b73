// Time and carrier supervision.
#pragma once

#include <cstdint>

int32_t SecondsNow();
void TimeAccounting();
void CheckTime(int32_t& lastKeyTime);
[[noreturn]] void CheckCarrier();
