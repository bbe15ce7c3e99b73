// The caller on a serial device: COMn is the device named by the variable
// COMn, else /dev/ttyS0-3 for COM1-4. Opened raw, without becoming the
// controlling terminal, with the speed left as the board set it.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "os/fd.h"
#include "os/line.h"

namespace pc {

class SerialLine : public Line {
public:
    // Throws DoorFault: 68 when the device is missing or not a terminal,
    // else the code mapped from the failure.
    static std::unique_ptr<SerialLine> Open(int16_t port, int16_t dataBits, int16_t parity, int32_t speed,
                                            int16_t flowControl);
    ~SerialLine() override;
    void Reset() override;

    // The device COMn names.
    static std::string DevicePath(int16_t port);

private:
    SerialLine(Fd fd, const termios& found, const termios& raw, bool modemLines);
    bool ModemCarrierLost() override;

    termios found_;
    termios raw_;
    bool modemLines_;
    Fd device_;  // the line's in_ and out_, closed after the settings go back
};

}  // namespace pc
