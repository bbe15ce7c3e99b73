#include "framework/caller_keys.h"

#include <chrono>
#include <cstddef>

#include "os/clock.h"
#include "serial/com_port.h"

namespace {

constexpr int16_t kEsc = 27;
// A terminal sends a key's sequence in one go; an ESC followed this much
// later by "[" or "O" is the Esc key and then a typed character.
constexpr std::chrono::milliseconds kSequenceGap{1500};
// Longer than any key's sequence: what follows is typing again.
constexpr size_t kLongestSequence = 32;

enum class State { kPlain, kAfterEsc, kCsi, kSs3 };

State state = State::kPlain;
pc::MonoTime escAt{};
size_t length = 0;

bool InCsiBody(int16_t b) { return b >= 0x20 && b <= 0x3F; }  // parameters and intermediates
bool IsFinal(int16_t b) { return b >= 0x40 && b <= 0x7E; }

int16_t Plain(int16_t b) {
    if (b == kEsc) {
        state = State::kAfterEsc;
        escAt = pc::CurrentClock().Monotonic();
    }
    return b;
}

}  // namespace

int16_t ReadCallerKey() {
    const int16_t b = ComRead();
    if (b == 0) return 0;
    switch (state) {
        case State::kPlain:
            return Plain(b);
        case State::kAfterEsc:
            state = State::kPlain;
            if ((b == '[' || b == 'O') && pc::CurrentClock().Monotonic() - escAt <= kSequenceGap) {
                state = b == '[' ? State::kCsi : State::kSs3;
                length = 2;
                return 0;
            }
            return Plain(b);
        case State::kCsi:
            if (++length > kLongestSequence) {
                state = State::kPlain;
                return Plain(b);
            }
            if (InCsiBody(b)) return 0;
            state = State::kPlain;
            // A control byte inside a sequence cuts it short and stands alone.
            return IsFinal(b) ? int16_t{0} : Plain(b);
        case State::kSs3:
            state = State::kPlain;
            return IsFinal(b) ? int16_t{0} : Plain(b);
    }
    return b;
}
