// The caller on the descriptors the board handed the door ("FD"): standard
// input and output, as a socket, a pseudo-terminal or a pair of pipes.
// The descriptors belong to the board: they are never closed here and their
// shared file status flags are never changed.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "os/line.h"

namespace pc {

// A board may start the door with descriptor 0, 1 or 2 closed. The first
// file or pipe the door opened would then take that number and pass for
// the caller's connection (or receive a library's error text), so each
// closed one is held on /dev/null from the start and never counts as the
// caller's line. Call before anything is opened.
void ReserveStandardDescriptors();
bool WasClosedAtStart(int fd);

// Why descriptor fd cannot be the caller's line a board passed by its
// handle: empty when it is an open, connected stream socket; else the
// reason ("not open", "not a socket: a regular file", "a listening socket").
std::string SocketHandleProblem(int fd);

class InheritedLine : public Line {
public:
    // nullptr when the descriptors are not both open for the way they are
    // used (the driver is then "not initialized").
    static std::unique_ptr<InheritedLine> Open(int inFd, int outFd);
    ~InheritedLine() override;
    void Reset() override;

private:
    InheritedLine(int in, int out);

    bool rawSet_ = false;
    termios found_{};
    termios raw_{};
};

}  // namespace pc
