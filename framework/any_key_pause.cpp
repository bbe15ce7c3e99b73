#include "framework/any_key_pause.h"

#include <algorithm>
#include <chrono>

#include "core/door_context.h"
#include "framework/supervision.h"
#include "os/clock.h"
#include "screen/sysop_console.h"
#include "os/wait.h"
#include "serial/com_port.h"

void AnyKeyPause(int16_t seconds, bool supervise) {
    if (seconds <= 0) return;
    pc::Clock& clock = pc::CurrentClock();
    const pc::MonoTime deadline = clock.Monotonic() + std::chrono::seconds(seconds);
    if (supervise) door.lastKeyTime = SecondsNow();
    for (;;) {
        if (supervise) CheckTime(door.lastKeyTime);
        if (door.localMode == 0) {
            if (ComCarrierLost() != 0) CheckCarrier();
            if (ComWaiting() > 0) {
                // One byte is the key; the rest of a key sequence is left
                // to the line, which the door is about to hand back.
                ComRead();
                return;
            }
        } else if (pc::HangupSignalled()) {
            CheckCarrier();
        }
        if (!pc::ReadLocalKey().empty()) return;
        const pc::MonoTime now = clock.Monotonic();
        if (now >= deadline) return;
        // Each second at the latest, so the checks above run on time.
        pc::WaitForInput(std::min(deadline, now + std::chrono::seconds(1)));
    }
}
