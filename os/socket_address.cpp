/*
 * Checks a path, then copies it whole into a Unix-domain address.
 */
#include "os/socket_address.h"

#include <cstring>

namespace pc {

std::optional<SocketAddress> UnixSocketAddress(const std::string& path) {
    SocketAddress a;
    // The >= keeps room for the NUL copied below.
    if (path.empty() || path.find('\0') != std::string::npos || path.size() >= sizeof a.un.sun_path)
        return std::nullopt;
    a.un.sun_family = AF_UNIX;
    std::memcpy(a.un.sun_path, path.c_str(), path.size() + 1);
    return a;
}

}  // namespace pc
