/*
 * Owns the single OsState object and hands out references to it.
 */
#include "os/os_state.h"

namespace pc {

namespace {
OsState state;
}

OsState& Os() { return state; }

}  // namespace pc
