#include "os/caller_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "os/fd.h"

namespace pc {

namespace {

// The device /dev/tty stands for: the node of /dev/tty itself names no
// terminal, so the kernel is asked.
bool ControllingDevice(int ttyFd, dev_t& dev) {
#ifdef TIOCGDEV
    unsigned int d = 0;
    if (ioctl(ttyFd, TIOCGDEV, &d) == 0) {
        dev = makedev((d >> 8) & 0xfff, (d & 0xff) | ((d >> 12) & 0xfff00));
        return true;
    }
#endif
    return false;
}

bool SameDevice(bool known, dev_t tty, const struct stat& st) {
    return known && S_ISCHR(st.st_mode) && st.st_rdev == tty;
}

bool IsCallersLine(int ttyFd, const CallerLineIds& caller) {
    dev_t tty = 0;
    const bool known = ControllingDevice(ttyFd, tty);
    for (const int fd : caller.fds) {
        if (fd < 0 || !isatty(fd)) continue;
        // Our controlling terminal answers tcgetsid; any other terminal refuses.
        if (tcgetsid(fd) != -1) return true;
        struct stat st {};
        if (fstat(fd, &st) == 0 && SameDevice(known, tty, st)) return true;
    }
    for (const std::string& path : caller.devices) {
        struct stat st {};
        if (!path.empty() && stat(path.c_str(), &st) == 0 && SameDevice(known, tty, st)) return true;
    }
    // Without the kernel's answer a device cannot be told apart from /dev/tty.
    return !known && !caller.devices.empty();
}

}  // namespace

bool ControllingTerminalIsCallersLine(const CallerLineIds& caller) {
    const Fd fd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return false;  // no controlling terminal: nothing to give away
    return !isatty(fd.get()) || IsCallersLine(fd.get(), caller);
}

}  // namespace pc
