// The error handler of the framework's own procedures (start-up, shutdown,
// key input, supervision, prompts, file display, chat and shell).
#pragma once

#include <cstdint>
#include <string>

// Clears the local screen, then ErrorReport (with the handler's trace of
// what was wrong, when it wrote one).
[[noreturn]] void FrameworkErrorHandler(int16_t code, int16_t location, const std::string& trace = {});
