// The writers' module handler: ErrorReport with the writer's location number.
#pragma once

#include <cstdint>

[[noreturn]] void PutSysErrorHandler(int16_t code, int16_t location);
