#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "terminal/console_helpers.h"

namespace {
int16_t versionMajor = 6;
int16_t versionMinor = 22;
}  // namespace

int16_t FileExists(const std::string& name) {
    // A name with a control byte names no file: never a shortened one.
    if (name.empty() || pc::HasControlByte(name)) return 0;
    const std::string path = pc::ResolvePath(name);
    // Non-blocking so a FIFO under that name cannot hold the door at open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return isFile ? -1 : 0;
}

void DosVersion(int16_t& major, int16_t& minor) {
    major = versionMajor == 0 ? 1 : versionMajor;
    minor = versionMinor;
}

void SetDosVersionForTest(int16_t major, int16_t minor) {
    versionMajor = major;
    versionMinor = minor;
}
