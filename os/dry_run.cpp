#include "os/dry_run.h"

namespace pc {

namespace {
DryRun* inForce = nullptr;
}

DryRun::DryRun() : clock_(CurrentClock().Now()), before_(&CurrentClock()) {
    SetClock(&clock_);
    inForce = this;
}

DryRun::~DryRun() {
    inForce = nullptr;
    SetClock(before_);
}

DryRun* DryRunInForce() { return inForce; }

}  // namespace pc
