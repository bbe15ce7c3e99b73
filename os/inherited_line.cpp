#include "os/inherited_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/fd.h"
#include "os/os_state.h"

namespace pc {

namespace {

bool OpenFor(int fd, int wanted) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int mode = flags & O_ACCMODE;
    return mode == O_RDWR || mode == wanted;
}
}  // namespace

void ReserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        // The lowest free number: this one, since the lower ones are open by now.
        Fd held(::open("/dev/null", O_RDWR));
        if (held.get() == fd) {
            held.Release();  // kept open for the door's whole run
            Os().closedAtStart[fd] = true;
        }
    }
}

std::string SocketHandleProblem(int fd) {
    if (fd < 0) return "not a descriptor";
    if (WasClosedAtStart(fd)) return "not open (closed when the door started)";
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno == EBADF ? "not open" : std::string("not usable: ") + std::strerror(errno);
    if (!S_ISSOCK(st.st_mode)) {
        const char* kind = S_ISREG(st.st_mode)    ? "a regular file"
                           : S_ISCHR(st.st_mode)  ? "a character device"
                           : S_ISFIFO(st.st_mode) ? "a pipe"
                           : S_ISDIR(st.st_mode)  ? "a directory"
                                                  : "another kind of file";
        return std::string("not a socket: ") + kind;
    }
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
        return std::string("not usable: ") + std::strerror(errno);
    if (type != SOCK_STREAM) return "not a stream socket";
    size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0)
        return "a listening socket, not a caller's connection";
    if (!OpenFor(fd, O_RDWR)) return "not open for reading and writing";
    return {};
}

bool WasClosedAtStart(int fd) { return fd >= 0 && fd <= 2 && Os().closedAtStart[fd]; }

std::unique_ptr<InheritedLine> InheritedLine::Open(int inFd, int outFd) {
    if (inFd < 0 || outFd < 0 || WasClosedAtStart(inFd) || WasClosedAtStart(outFd) || !OpenFor(inFd, O_RDONLY) ||
        !OpenFor(outFd, O_WRONLY))
        return nullptr;
    return std::unique_ptr<InheritedLine>(new InheritedLine(inFd, outFd));
}

InheritedLine::InheritedLine(int in, int out) : Line(in, out) {
    // Boards often hand over a pseudo-terminal left cooked with echo on:
    // make it raw so every byte passes unchanged and nothing is echoed.
    if (::isatty(in_) && ::tcgetattr(in_, &found_) == 0) {
        raw_ = found_;
        ::cfmakeraw(&raw_);
        raw_.c_cc[VMIN] = 1;
        raw_.c_cc[VTIME] = 0;
        rawSet_ = ::tcsetattr(in_, TCSANOW, &raw_) == 0;
    }
}

// A terminal keeps raw mode for the whole call: with its signal keys back on,
// a caller's Ctrl-C would reach the door as SIGINT.
void InheritedLine::Reset() {
    if (rawSet_) ::tcsetattr(in_, TCSANOW, &raw_);
}

InheritedLine::~InheritedLine() {
    if (rawSet_) ::tcsetattr(in_, TCSANOW, &found_);
}

}  // namespace pc
