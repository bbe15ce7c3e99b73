#include "os/os_state.h"

namespace pc {

namespace {
constinit OsState state;
}

OsState& Os() { return state; }

}  // namespace pc
