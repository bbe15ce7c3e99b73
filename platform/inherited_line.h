// The caller on the descriptors the board handed the door ("FD"): standard
// input and output, as a socket, a pseudo-terminal or a pair of pipes.
// The descriptors belong to the board: they are never closed here and their
// shared file status flags are never changed.
#pragma once

#include <termios.h>

#include <memory>

#include "platform/line.h"

namespace pc {

class InheritedLine : public Line {
public:
    // nullptr when the descriptors are not both open for the way they are
    // used (the driver is then "not initialized").
    static std::unique_ptr<InheritedLine> Open(int inFd, int outFd);
    ~InheritedLine() override;

private:
    InheritedLine(int in, int out);

    bool rawSet_ = false;
    termios found_{};
};

}  // namespace pc
