// Time and carrier supervision.
#pragma once

#include <cstdint>

// The clock readings and the time accounting it works from.
#include "os/door_time.h"

void CheckTime(int32_t& lastKeyTime);
[[noreturn]] void CheckCarrier();
