#include "terminal/dos_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/fd.h"
#include "os/files.h"

namespace {

// The version DosVersion reports: 6.22 unless a test set another.
struct ReportedVersion {
    int16_t major = 6;
    int16_t minor = 22;
};

ReportedVersion reported;

}  // namespace

int16_t FileExists(const std::string& name) {
    // A name with a control byte names no file: never a shortened one.
    if (name.empty() || pc::HasControlByte(name)) return 0;
    const std::string path = pc::ResolvePath(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    // Something other than a file is there: it is not opened here (opening
    // a device can act on it), and the reader that opens it refuses it.
    if (!S_ISREG(st.st_mode)) return -1;
    const pc::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd ? -1 : 0;
}

void DosVersion(int16_t& major, int16_t& minor) {
    major = reported.major == 0 ? 1 : reported.major;
    minor = reported.minor;
}

void SetDosVersionForTest(int16_t major, int16_t minor) {
    reported.major = major;
    reported.minor = minor;
}
