/*
 * Gives the user base's lock wait two hooks: one watches the caller's line and time, the other
 * shows or clears the busy notice. Both share one BusyWait. Showing the notice must come before
 * clearing it, since it saves the cursor position that clearing restores.
 */
#include "app/board_wait.h"

#include "core/door_context.h"
#include "framework/supervision.h"
#include "os/wait.h"
#include "serial/com_port.h"
#include "terminal/clreol.h"
#include "terminal/display.h"
#include "userbase/board_lock.h"

namespace {

struct BusyWait {
    StatusRefresh refresh{};
    int16_t row = 1;  // the cursor before the busy line, to come back to
    int16_t col = 1;
};

BusyWait& Busy() {
    static BusyWait busy;
    return busy;
}

void Supervise() {
    // A remote call asks the port about carrier; a local one has only the hangup signal.
    if (door.localMode == 0 ? ComCarrierLost() != 0 : pc::HangupSignalled()) CheckCarrier();
    CheckTime(door.lastKeyTime);
    RefreshStatusOnTime(Busy().refresh);
}

void BusyLine(bool shown) {
    BusyWait& b = Busy();
    if (shown) {
        b.row = door.cursorRow;
        b.col = door.cursorColumn;
        b.refresh = StatusRefreshFromNow();
        ShowText(std::string_view(kBoardBusyText), 14, 0, 0, 0, kBoardBusyRow, 0, 0, 1, 0, 0);
    } else {
        ClearToEol(kBoardBusyRow, 1, 0);
    }
    // What comes next is written where it would have been.
    ShowText(std::string_view{}, 0, 0, 0, 0, b.row, b.col, 0, 0, 0, 0);
}

}  // namespace

void ArmBoardWait() { ub::SetLockWaitHooks({Supervise, BusyLine}); }
