// The address of a Unix-domain socket at a path, built in one place so the
// length rule cannot drift from the copy: a path that does not fit with its
// NUL is refused, never shortened (a shortened path is another socket).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string>

namespace pc {

struct SocketAddress {
    sockaddr_un un{};
    socklen_t length = sizeof(sockaddr_un);

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&un); }
};

// nullopt when path is empty, holds a NUL or is too long for sun_path.
std::optional<SocketAddress> UnixSocketAddress(const std::string& path);

}  // namespace pc
