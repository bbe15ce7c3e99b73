/*
 * Resets the shared context first, then runs the registered resets in registration order.
 */
#include "core/door_context.h"

#include <vector>

DoorContext door;

namespace {

std::vector<void (*)()>& ResetsWithContext() {
    // Built on first use, so static initializers elsewhere can already register.
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

void ResetWithDoorContext(void (*reset)()) { ResetsWithContext().push_back(reset); }

void ResetDoorContext() {
    door = DoorContext{};
    for (void (*reset)() : ResetsWithContext()) reset();
}
