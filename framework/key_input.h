// The key input loop with the sysop's keys.
#pragma once

#include <cstdint>
#include <string>

void GetInput(int16_t maxLength, int32_t timeout, int echoFore, int echoBack, int autoReturn,
              const std::string& prompt, int promptFore, int promptBack, int promptRow,
              int promptCol, int echo);
