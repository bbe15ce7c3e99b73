// The writes a call would make, captured by the dry run, and what each would
// change in the board's files as they are now.
#pragma once

#include "app/ratio_decision.h"
#include "app/ratio_settings.h"
#include "app/set_up_check_report.h"

// The decision's writes, in the order a call makes them, kept by the dry
// run. False when a writer would end the call.
bool CaptureCallWrites(const RatioDecision& d, const RatioSettings& settings, UserInfoList& list);

// The "A real call would write:" block.
void ReportWrites(const SetUpCheck& c);
