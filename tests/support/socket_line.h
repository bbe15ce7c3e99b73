// The caller's line on a socketpair, as the in-process fixtures open it: one
// end for the caller, the other handed to the COM layer as the inherited
// connection.
#pragma once

#include <sys/socket.h>

#include <string>

#include <gtest/gtest.h>

#include "serial/com_port.h"

namespace line_test {

// Fills callerFd and doorFd with the two ends; the door's end becomes the COM
// layer's input and output.
inline void ConnectSocketCaller(int& callerFd, int& doorFd) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    callerFd = sv[0];
    doorFd = sv[1];
    ComUseFdsForTest(doorFd, doorFd);
}

// Everything waiting on fd, read without blocking.
inline std::string DrainSocket(int fd) {
    std::string out;
    char b[8192];
    for (;;) {
        const ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
        if (n <= 0) break;
        out.append(b, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace line_test
