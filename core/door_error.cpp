#include "framework/door_error.h"

void EndProgram() { throw ProgramEnd{}; }
