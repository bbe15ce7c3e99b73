/*
 * Construction puts the run and its clock into the shared state; destruction takes both out.
 */
#include "os/dry_run.h"

#include "os/os_state.h"

namespace pc {

DryRun::DryRun() : clock_(CurrentClock().Now()), before_(&CurrentClock()) {
    SetClock(&clock_);
    Os().dryRun = this;
}

DryRun::~DryRun() {
    Os().dryRun = nullptr;
    SetClock(before_);
}

DryRun* DryRunInForce() { return Os().dryRun; }

}  // namespace pc
