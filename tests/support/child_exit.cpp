/*
 * Polls a child with waitpid, calling the pump between looks, and folds its wait status into a
 * single number.
 */
#include "support/child_exit.h"

#include <signal.h>
#include <sys/wait.h>

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

int WaitForChild(pid_t pid, std::chrono::milliseconds timeout,
                 const std::function<void(std::chrono::milliseconds)>& pump) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return ExitCodeOf(status);
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            // SIGKILL can't be caught, so this blocking wait ends soon and leaves no zombie.
            waitpid(pid, nullptr, 0);
            return -1;
        }
        pump(std::chrono::milliseconds(20));
    }
}
