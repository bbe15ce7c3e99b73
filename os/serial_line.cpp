/*
 * Opens a serial device in raw mode with the requested framing and flow control, and puts the
 * settings it found back when the object is destroyed. Open checks its numeric arguments before it
 * touches the device, then hands two settings records to the object: one for the destructor to
 * restore, one for Reset to apply again. Whether the modem lines could be read at open decides if
 * Reset raises them and if carrier is checked at all.
 */
#include "os/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/door_error.h"
#include "os/files.h"

namespace pc {

namespace {

// Exact matches only: 9600 gives B9600, while 14400 returns false and leaves code untouched.
bool SpeedCode(int32_t speed, speed_t& code) {
    static constexpr struct {
        int32_t bps;
        speed_t code;
    } kSpeeds[] = {{300, B300},     {600, B600},     {1200, B1200},     {2400, B2400},   {4800, B4800},
                   {9600, B9600},   {19200, B19200}, {38400, B38400},   {57600, B57600}, {115200, B115200},
                   {230400, B230400}};
    for (const auto& s : kSpeeds) {
        if (s.bps == speed) {
            code = s.code;
            return true;
        }
    }
    return false;
}

// These errors mean the port is absent or taken, so they share one code; the rest go through the
// general mapping.
int16_t OpenFailureCode(int e) {
    switch (e) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case EBUSY:
            return err::kDeviceUnavailable;
        default:
            return ErrnoToCode(e);
    }
}

}  // namespace

std::string SerialLine::DevicePath(int16_t port) {
    const std::string name = "COM" + std::to_string(port);
    // The variable is tried first for every port number, so COM7 works if it is set. One that is
    // set but empty counts as unset.
    if (const char* env = std::getenv(name.c_str()); env && *env) return env;
    if (port >= 1 && port <= 4) return "/dev/ttyS" + std::to_string(port - 1);
    return {};
}

std::unique_ptr<SerialLine> SerialLine::Open(int16_t port, int16_t dataBits, int16_t parity, int32_t speed,
                                             int16_t flowControl) {
    tcflag_t size;
    switch (dataBits) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: throw DoorFault{err::kIllegalFunctionCall};
    }
    // Parity is 0 for none, 1 for odd and 2 for even. Speed 0 means keep the speed the device
    // already has.
    if (parity < 0 || parity > 2 || speed < 0) throw DoorFault{err::kIllegalFunctionCall};
    speed_t speedCode = B0;
    if (speed != 0 && !SpeedCode(speed, speedCode)) throw DoorFault{err::kIllegalFunctionCall};

    const std::string device = DevicePath(port);
    if (device.empty()) throw DoorFault{err::kDeviceUnavailable};
    Fd fd;
    do {
        // O_NONBLOCK keeps the open from waiting for carrier.
        fd.Reset(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    } while (!fd && errno == EINTR);
    if (!fd) throw DoorFault{OpenFailureCode(errno)};

    termios found;
    if (::tcgetattr(fd.get(), &found) != 0) {
        throw DoorFault{err::kDeviceUnavailable};  // not a serial device
    }
    // Starting from the settings found is what carries the current speed over when speed is 0.
    termios raw = found;
    ::cfmakeraw(&raw);
    // CSIZE is a mask of several bits, so the old size must be cleared before the new one is or-ed
    // in; CS7 over a leftover CS8 would still read as CS8.
    raw.c_cflag &= ~(CSIZE | PARENB | PARODD | CRTSCTS | HUPCL);
    raw.c_cflag |= size | CREAD;
    if (parity == 1) raw.c_cflag |= PARENB | PARODD;
    if (parity == 2) raw.c_cflag |= PARENB;
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    // flowControl is a set of bits: 1 for XON/XOFF, 2 for RTS/CTS, 3 for both.
    if (flowControl & 1) raw.c_iflag |= IXON | IXOFF;
    if (flowControl & 2) raw.c_cflag |= CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (speed != 0) ::cfsetspeed(&raw, speedCode);
    if (::tcsetattr(fd.get(), TCSANOW, &raw) != 0) {
        const int e = errno;
        // The device is already open here, so an access error is reported as a device I/O error
        // instead.
        throw DoorFault{ErrnoToCode(e) == err::kPathFileAccessError ? err::kDeviceIoError : ErrnoToCode(e)};
    }
    int bits = 0;
    const bool modemLines = ::ioctl(fd.get(), TIOCMGET, &bits) == 0;
    return std::unique_ptr<SerialLine>(new SerialLine(std::move(fd), found, raw, modemLines));
}

// The base is built before the members, so fd.get() is read before device_ takes the descriptor
// over.
SerialLine::SerialLine(Fd fd, const termios& found, const termios& raw, bool modemLines)
    : Line(fd.get(), fd.get()), found_(found), raw_(raw), modemLines_(modemLines), device_(std::move(fd)) {}

// The door's settings go back on (something else may have touched them) and
// DTR and RTS are raised, as an open raises them; DTR is never dropped, which
// would hang the caller up.
void SerialLine::Reset() {
    ::tcsetattr(in_, TCSANOW, &raw_);
    if (modemLines_) {
        // TIOCMBIS sets just the bits named and leaves the other modem lines alone.
        int bits = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(in_, TIOCMBIS, &bits);
    }
}

SerialLine::~SerialLine() {
    // Everything as found except HUPCL: it acts at this very close and
    // would drop DTR, hanging up a caller the board still has on line.
    termios back = found_;
    back.c_cflag &= ~HUPCL;
    ::tcsetattr(in_, TCSANOW, &back);
}

bool SerialLine::ModemCarrierLost() {
    if (!modemLines_) return false;  // a pseudo-terminal: carrier until hang-up
    int bits = 0;
    // The lines could be read at open, so a failure now is taken as the carrier being gone.
    if (::ioctl(in_, TIOCMGET, &bits) != 0) return true;
    return (bits & TIOCM_CAR) == 0;
}

}  // namespace pc
