#include "core/door_error.h"

#include <exception>

void EndProgram() { throw ProgramEnd{}; }

std::optional<DoorFault> FaultInHand() {
    const std::exception_ptr handled = std::current_exception();
    if (!handled) return std::nullopt;
    // Only the door's own failures are handled where this is asked; any
    // other exception goes on unwinding as it would have.
    try {
        std::rethrow_exception(handled);
    } catch (const DoorFault& f) {
        return f;
    }
}
