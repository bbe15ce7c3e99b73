/*
 * Starts this same program again with --check in a child process and turns the way it ended into a
 * CheckRun. OwnProgram supplies the path, and without one no child is started. The change of
 * directory, PCBNODE and the exec all happen in the child, so the setup process keeps its own
 * directory and environment.
 */
#include "app/board_setup_verdict.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "os/run_as_user.h"

namespace setup {

namespace {

std::string NameOf(uid_t uid) {
    const std::string name = pc::UserName(uid);
    return name.empty() ? "uid " + std::to_string(uid) : name;
}

}  // namespace

std::string OwnProgram() {
    std::vector<char> buffer(4096);
    // readlink puts no zero byte at the end, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

CheckRun RunCheckAsBoardUser(const std::string& configPath, const std::string& nodeDir, int node,
                             const FileOwner& owner) {
    CheckRun run;
    const std::string program = OwnProgram();
    if (program.empty()) {
        run.problem = std::string("cannot find this program's own path: ") + std::strerror(errno);
        return run;
    }
    run.as = owner.give ? NameOf(owner.uid) + ", the board's user" : NameOf(::geteuid()) + ", the user running --setup";
    // In the node's directory with PCBNODE set, as the wrapper runs the door.
    const std::function<int()> runCheck = [&]() -> int {
        if (::chdir(nodeDir.c_str()) != 0) {
            std::printf("postrix: cannot run the check in %s: %s\n", nodeDir.c_str(), std::strerror(errno));
            return 125;
        }
        ::setenv("PCBNODE", std::to_string(node).c_str(), 1);
        std::string check = "--check", fd = "FD", config = configPath;
        char* argv[] = {const_cast<char*>("postrix"), check.data(), config.data(), fd.data(), nullptr};
        ::execv(program.c_str(), argv);
        // Reached only when execv fails; on success the new program has replaced this code.
        std::printf("postrix: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        return 127;
    };
    const int status = owner.give ? pc::RunAsUser(owner.uid, owner.gid, runCheck, run.problem)
                                  : pc::RunInChild(runCheck, run.problem);
    // 125 and 127 are the lambda's own failure codes, so they become a problem and status stays
    // -1. A negative result also leaves -1, with the problem text the helper was given to fill.
    if (status == 125 || status == 127) run.problem = "the check could not be started (status " + std::to_string(status) + ")";
    else if (status >= 0) run.status = status;
    return run;
}

}  // namespace setup
