/*
 * Looks up a user's name and groups by parsing the colon-separated account files, then runs a
 * callback in a forked child whose exit status is the answer. The lookup happens in the parent,
 * before the fork; the child switches identity and only then calls the work. A failure comes back
 * as -1 with its reason in problem.
 */
#include "os/run_as_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace pc {

namespace {

// The fields of one line of a colon-separated account file.
std::vector<std::string_view> Fields(std::string_view line) {
    // The views point into the caller's line, so they are good only until the next line is read
    // into the same buffer.
    std::vector<std::string_view> out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    size_t at = 0;
    for (;;) {
        const size_t colon = line.find(':', at);
        // Empty fields are kept so that positions stay fixed: "a::b" gives "a", "" and "b", and an
        // empty line gives one empty field.
        out.push_back(line.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) return out;
        at = colon + 1;
    }
}

// strtoul alone would read an empty or non-numeric field as 0, which is root's id; the digit check
// rules that out. The copy gives it the terminating NUL that a view lacks.
bool IdIs(std::string_view field, unsigned long id) {
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos &&
           field.size() <= 10 && std::strtoul(std::string(field).c_str(), nullptr, 10) == id;
}

// Every line of file, each as its fields, until take returns false.
template <typename Take>
void EachEntry(const char* file, Take take) {
    const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file, "re"), &std::fclose);
    // A file that cannot be opened counts as one with no entries.
    if (!f) return;
    // Whole lines, however long: a large group's member list must not be
    // cut into pieces read as entries of their own. getline grows the
    // buffer as it needs; it is freed once, however the loop ends.
    char* raw = nullptr;
    size_t capacity = 0;
    struct Release {
        // A reference, because getline may move the buffer while growing it; a copied pointer
        // could be stale by the time it is freed.
        char*& bytes;
        ~Release() { std::free(bytes); }
    } release{raw};
    while (::getline(&raw, &capacity, f.get()) >= 0)
        if (!take(Fields(raw))) break;
}

}  // namespace

std::string UserName(uid_t uid) {
    std::string name;
    // The first entry with the uid wins, and its name is copied because the view dies with the
    // line.
    EachEntry("/etc/passwd", [&](const std::vector<std::string_view>& f) {
        if (f.size() < 3 || !IdIs(f[2], uid)) return true;
        name = std::string(f[0]);
        return false;
    });
    return name;
}

std::vector<gid_t> GroupsOf(const std::string& name, gid_t gid, const char* groupFile) {
    std::vector<gid_t> groups = {gid};
    if (name.empty()) return groups;
    EachEntry(groupFile, [&](const std::vector<std::string_view>& f) {
        if (f.size() < 4) return true;
        std::string_view members = f[3];
        while (!members.empty()) {
            const size_t comma = members.find(',');
            // Whole names are compared, so "ann" does not match "joann". For the last member comma
            // is npos and substr takes all that is left.
            if (members.substr(0, comma) == name) {
                const unsigned long id = std::strtoul(std::string(f[2]).c_str(), nullptr, 10);
                groups.push_back(static_cast<gid_t>(id));
                // Leaves only this member list; the scan goes on, since a user can be in several
                // groups.
                break;
            }
            if (comma == std::string_view::npos) break;
            members.remove_prefix(comma + 1);
        }
        return true;
    });
    return groups;
}

int RunInChild(const std::function<int()>& work, std::string& problem) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) {
        problem = std::string("no child process: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        const int status = work();
        // _exit skips the stdio flush, along with the exit handlers and static destructors
        // inherited from the parent, so the output is flushed by hand.
        std::fflush(stdout);
        ::_exit(status);
    }
    int status = 0;
    // A signal handled during the wait gives EINTR; the child is still there to be collected.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            problem = std::string("the child was lost: ") + std::strerror(errno);
            return -1;
        }
    }
    if (!WIFEXITED(status)) {
        problem = "the child ended by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

int RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& work, std::string& problem) {
    const std::vector<gid_t> groups = GroupsOf(UserName(uid), gid);
    const int status = RunInChild(
        [&]() -> int {
            // The groups first: once the uid is another user's, they cannot change.
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
                ::geteuid() != uid) {
                std::printf("cannot take user %u's identity: %s\n", static_cast<unsigned>(uid), std::strerror(errno));
                return 126;
            }
            return work();
        },
        problem);
    if (status == 126) {
        problem = "the child could not take the user's identity";
        return -1;
    }
    return status;
}

}  // namespace pc
