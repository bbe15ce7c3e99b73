// The error handler of the framework's own procedures (start-up, shutdown,
// key input, supervision, prompts, file display, chat and shell).
#pragma once

#include <cstdint>

// Clears the local screen, then ErrorReport.
[[noreturn]] void FrameworkErrorHandler(int16_t code, int16_t location);
