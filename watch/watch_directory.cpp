#include "watch/watch_directory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/socket_address.h"

namespace pc {

std::string WatchDirectory(bool create, std::string& problem) {
    std::string directory;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime != nullptr && runtime[0] != '\0' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        directory = std::string(runtime) + "/postrix";
    } else {
        // Numeric: a static door cannot look names up.
        directory = "/tmp/postrix-" + std::to_string(geteuid());
    }
    if (create && mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = directory + ": cannot be created (" + std::strerror(errno) + ")";
        return "";
    }
    if (lstat(directory.c_str(), &st) != 0) {
        // Looked for only (no door has made it yet): nothing to complain of.
        if (create || errno != ENOENT) problem = directory + ": " + std::strerror(errno);
        return "";
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = directory + ": not a directory";
        return "";
    }
    if (st.st_uid != geteuid()) {
        problem = directory + ": owned by uid " + std::to_string(st.st_uid) + ", not by this user";
        return "";
    }
    if ((st.st_mode & 077) != 0) {
        problem = directory + ": open to group or others";
        return "";
    }
    return directory;
}

std::string WatchSocketPath(const std::string& directory, int node) {
    std::string path = directory + "/node" + std::to_string(node);
    if (!UnixSocketAddress(path)) return "";
    return path;
}

}  // namespace pc
