#include <chrono>
#include <cstdint>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/shutdown.h"
#include "framework/startup.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "serial/com_port.h"
#include "terminal/console_helpers.h"

namespace {

constexpr int16_t kLocProbe = 2220;
constexpr int16_t kLocAnswer = 2221;

// How long the rest of a cursor-position report may take to follow its "[".
constexpr std::chrono::milliseconds kReportGrace{1000};

bool IsReportByte(int16_t b) { return (b >= '0' && b <= '9') || b == ';'; }

// A report that arrives in pieces must not leave "12;40R" for the first input.
void DrainPositionReport() {
    pc::MonoTime deadline = pc::CurrentClock().Monotonic() + kReportGrace;
    for (;;) {
        if (ComWaiting() == 0) {
            if (pc::CurrentClock().Monotonic() >= deadline) return;
            unsigned woke = pc::WaitForInput(deadline);
            // A key, a signal or the deadline: the purge takes what is there.
            if ((woke & pc::kWaitLine) == 0 || ComWaiting() == 0) return;
        }
        int16_t b = ComRead();
        if (b == 'R' || !IsReportByte(b)) return;
    }
}

}  // namespace

void DetectAnsi() {
    int16_t location = kLocProbe;
    try {
        if (door.localMode == 1) {
            door.ansiDetected = -1;
            return;
        }
        ComPurge();
        ComSend(" ");
        ComSend("\x1b[6n");
        Delay(2);
        location = kLocAnswer;
        while (ComWaiting() != 0) {
            if (ComRead() == '[') {
                door.ansiDetected = -1;
                DrainPositionReport();
                ComPurge();
                return;
            }
        }
    } catch (const DoorFault& f) {
        CoreErrorHandler(f.code, location);
    }
}
