#include "framework/caller_keys.h"

#include <chrono>
#include <cstddef>

#include "framework/framework_state.h"
#include "os/clock.h"
#include "serial/com_port.h"

namespace {

constexpr int16_t kEsc = 27;
// A terminal sends a key's sequence in one go; an ESC followed this much
// later by "[" or "O" is the Esc key and then a typed character.
constexpr std::chrono::milliseconds kSequenceGap{1500};
// Longer than any key's sequence: what follows is typing again.
constexpr size_t kLongestSequence = 32;

using Stage = CallerKeyState::Stage;

bool InCsiBody(int16_t b) { return b >= 0x20 && b <= 0x3F; }  // parameters and intermediates
bool IsFinal(int16_t b) { return b >= 0x40 && b <= 0x7E; }

int16_t Plain(CallerKeyState& k, int16_t b) {
    if (b == kEsc) {
        k.stage = Stage::kAfterEsc;
        k.escAt = pc::CurrentClock().Monotonic();
    }
    return b;
}

}  // namespace

int16_t ReadCallerKey() {
    const int16_t b = ComRead();
    if (b == 0) return 0;
    CallerKeyState& k = Framework().callerKeys;
    switch (k.stage) {
        case Stage::kPlain:
            return Plain(k, b);
        case Stage::kAfterEsc:
            k.stage = Stage::kPlain;
            if ((b == '[' || b == 'O') && pc::CurrentClock().Monotonic() - k.escAt <= kSequenceGap) {
                k.stage = b == '[' ? Stage::kCsi : Stage::kSs3;
                k.length = 2;
                return 0;
            }
            return Plain(k, b);
        case Stage::kCsi:
            if (++k.length > kLongestSequence) {
                k.stage = Stage::kPlain;
                return Plain(k, b);
            }
            if (InCsiBody(b)) return 0;
            k.stage = Stage::kPlain;
            // A control byte inside a sequence cuts it short and stands alone.
            return IsFinal(b) ? int16_t{0} : Plain(k, b);
        case Stage::kSs3:
            k.stage = Stage::kPlain;
            return IsFinal(b) ? int16_t{0} : Plain(k, b);
    }
    return b;
}
