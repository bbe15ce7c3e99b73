#include "framework/detect_ansi.h"

#include <chrono>
#include <cstdint>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/framework_errors.h"
#include "framework/shutdown.h"
#include "os/clock.h"
#include "os/wait.h"
#include "serial/com_port.h"

namespace {

constexpr int16_t kLocProbe = 2220;
constexpr int16_t kLocAnswer = 2221;

// How long a terminal has to answer: the door's two-second pause, 36 ticks
// of the PC timer (18.2065 ticks a second).
constexpr std::chrono::nanoseconds kAnswerLimit{2LL * 18 * 1'000'000'000LL * 10'000 / 182'065};

// How long the rest of a cursor-position report may take to follow its "[".
constexpr std::chrono::milliseconds kReportGrace{1000};

bool IsReportByte(int16_t b) { return (b >= '0' && b <= '9') || b == ';'; }

bool Passed(pc::MonoTime deadline) { return pc::CurrentClock().Monotonic() >= deadline; }

// Follows the caller's bytes for a cursor-position report ("[", digits and
// ";", "R"). Any "[" at all marks a terminal that speaks ANSI.
struct ReportScan {
    bool sawBracket = false;
    bool inReport = false;
    bool complete = false;

    void Feed(int16_t b) {
        if (b == '[') {
            sawBracket = true;
            inReport = true;
        } else if (inReport && b == 'R') {
            complete = true;
        } else if (!IsReportByte(b)) {
            inReport = false;
        }
    }
};

// A report that arrives in pieces must not leave "12;40R" for the first input.
// Bounded by its own deadline even while bytes keep coming.
void DrainPositionReport() {
    const pc::MonoTime deadline = pc::CurrentClock().Monotonic() + kReportGrace;
    while (!Passed(deadline)) {
        if (ComWaiting() == 0) {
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
        location = kLocAnswer;
        // The wait ends as soon as the report is in; the limit holds for a
        // terminal that does not answer and for a caller who sends without
        // pause, whatever the bytes.
        const pc::MonoTime deadline = pc::CurrentClock().Monotonic() + kAnswerLimit;
        ReportScan scan;
        while (!scan.complete && !Passed(deadline)) {
            if (ComWaiting() != 0) {
                scan.Feed(ComRead());
                continue;
            }
            if (ComCarrierLost() != 0) break;
            // A signal ends the pause; the step after it notices the hang-up.
            if (pc::WaitWatching(deadline, pc::kWaitLine) & pc::kWaitSignal) break;
        }
        if (scan.sawBracket) {
            door.ansiDetected = -1;
            if (scan.inReport && !scan.complete) DrainPositionReport();
        }
        ComPurge();
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location);
    }
}
