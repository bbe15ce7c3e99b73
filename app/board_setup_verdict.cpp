#include "app/board_setup_verdict.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace setup {

namespace {

// The fields of each line of an account file (/etc/passwd, /etc/group),
// read directly: a static program cannot load the name services.
std::vector<std::vector<std::string>> AccountLines(const char* file) {
    std::vector<std::vector<std::string>> lines;
    FILE* f = std::fopen(file, "re");
    if (f == nullptr) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string_view l(line);
        if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
        std::vector<std::string> fields;
        size_t at = 0;
        while (true) {
            const size_t colon = l.find(':', at);
            fields.emplace_back(l.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
            if (colon == std::string_view::npos) break;
            at = colon + 1;
        }
        lines.push_back(std::move(fields));
    }
    std::fclose(f);
    return lines;
}

std::string UserName(uid_t uid) {
    for (const auto& fields : AccountLines("/etc/passwd"))
        if (fields.size() > 2 && fields[2] == std::to_string(uid)) return fields[0];
    return "uid " + std::to_string(uid);
}

// The user's groups as login would give them: the primary one and every
// group that lists the user.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t primary) {
    std::vector<gid_t> groups = {primary};
    const std::string name = UserName(uid);
    for (const auto& fields : AccountLines("/etc/group")) {
        if (fields.size() < 4) continue;
        std::string_view members = fields[3];
        while (!members.empty()) {
            const size_t comma = members.find(',');
            if (members.substr(0, comma) == name && fields[2].find_first_not_of("0123456789") == std::string::npos &&
                !fields[2].empty())
                groups.push_back(static_cast<gid_t>(std::stoul(fields[2])));
            if (comma == std::string_view::npos) break;
            members.remove_prefix(comma + 1);
        }
    }
    return groups;
}

// In the child: become the board's user for good, or say why not.
const char* BecomeOwner(const FileOwner& owner) {
    const std::vector<gid_t> groups = GroupsOf(owner.uid, owner.gid);
    if (::setgroups(groups.size(), groups.data()) != 0) return "setgroups";
    if (::setgid(owner.gid) != 0) return "setgid";
    if (::setuid(owner.uid) != 0) return "setuid";
    if (::getuid() != owner.uid || ::geteuid() != owner.uid || ::setuid(0) == 0) return "setuid (root kept)";
    return nullptr;
}

}  // namespace

std::string OwnProgram() {
    std::vector<char> buffer(4096);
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
    run.as = owner.give ? UserName(owner.uid) + ", the board's user" : UserName(::geteuid()) + ", the user running --setup";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.problem = std::string("cannot start the check: ") + std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        if (owner.give) {
            if (const char* step = BecomeOwner(owner)) {
                std::fprintf(stderr, "postrix: cannot run the check as the board's user: %s: %s\n", step,
                             std::strerror(errno));
                ::_exit(126);
            }
        }
        if (::chdir(nodeDir.c_str()) != 0) {
            std::fprintf(stderr, "postrix: cannot run the check in %s: %s\n", nodeDir.c_str(), std::strerror(errno));
            ::_exit(126);
        }
        ::setenv("PCBNODE", std::to_string(node).c_str(), 1);
        std::string check = "--check", fd = "FD";
        std::string config = configPath;
        char* argv[] = {const_cast<char*>("postrix"), check.data(), config.data(), fd.data(), nullptr};
        ::execv(program.c_str(), argv);
        std::fprintf(stderr, "postrix: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            run.problem = std::string("lost the check: ") + std::strerror(errno);
            return run;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) < 126) {
        run.status = WEXITSTATUS(status);
    } else {
        run.problem = WIFEXITED(status) ? "the check could not be run (status " + std::to_string(WEXITSTATUS(status)) + ")"
                                        : "the check ended by signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

}  // namespace setup
