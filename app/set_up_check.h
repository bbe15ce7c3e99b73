// The dry run of a board's set-up (postrix --check CONFIG [FD]): reads what
// a call reads, through the same start-up, readers, settings and decision,
// and reports what the call would do; it opens no line, probes nothing and
// writes nothing.
#pragma once

#include "framework/command_line.h"

// Prints the report on standard output. Returns the exit status: 0 when a
// call would run, 1 when it would be refused (the refusal the last line).
int RunSetUpCheck(const CommandLine& line);
