#include "framework/door_context.h"

#include "platform/video_screen.h"

DoorContext door;

void ResetDoorContext() { door = DoorContext{}; }

namespace {
// The sysop's terminal shows the local screen while the local display is on.
const bool kShownWithTheDisplay = [] {
    pc::SetScreenShownProbe([] { return door.localDisplay != 0; });
    return true;
}();
}  // namespace
