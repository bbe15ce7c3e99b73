/*
 * Builds the framework's shared state on first use and returns that same object afterwards.
 */
#include "framework/framework_state.h"

FrameworkState& Framework() {
    static auto* state = new FrameworkState;
    return *state;
}
