// Waiting for a door started by a test to end, reading what it writes
// meanwhile, and killing it when it takes too long.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

// The exit code (128 + the signal for one killed by a signal), or -1 when
// `pid` had not ended by `timeout` and was killed. `pump` reads the door's
// output, blocking for at most the time it is given.
int WaitForChild(pid_t pid, std::chrono::milliseconds timeout,
                 const std::function<void(std::chrono::milliseconds)>& pump);

// What waitpid's status says as an exit code.
int ExitCodeOf(int status);
