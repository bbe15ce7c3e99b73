#include "framework/any_key_pause.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/door_context.h"
#include "framework/supervision.h"
#include "framework/sysop_keys.h"
#include "os/clock.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "serial/com_port.h"

namespace {

// A key of one character from the local keyboard is "any key"; an extended
// key (NUL and a scan code) is a sysop key and acts as one.
bool IsAnyKey(const std::string& key) { return key.size() == 1; }

}  // namespace

void AnyKeyPause(int16_t seconds, bool supervise) {
    if (seconds <= 0) return;
    pc::Clock& clock = pc::CurrentClock();
    const pc::MonoTime deadline = clock.Monotonic() + std::chrono::seconds(seconds);
    if (supervise) door.lastKeyTime = SecondsNow();
    StatusRefresh refresh = StatusRefreshFromNow();
    for (;;) {
        if (supervise) {
            CheckTime(door.lastKeyTime);
            RefreshStatusOnTime(refresh);
        }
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
        const std::string local = pc::ReadLocalKey();
        if (IsAnyKey(local)) return;
        if (!local.empty()) {
            door.lastKeyTime = SecondsNow();
            door.lastKeyCode = KeyCode(local);
            SysopKey(door.lastKeyCode);
            continue;
        }
        const pc::MonoTime now = clock.Monotonic();
        if (now >= deadline) return;
        // Until the next second at the latest, so the checks above run on time.
        pc::WaitForInput(std::min(deadline, NextPassDeadline()));
    }
}
