#include "core/door_error.h"

void EndProgram() { throw ProgramEnd{}; }
