#include "screen/ansi_parser.h"

namespace pc {

namespace {
constexpr uint8_t kEsc = 0x1B;
}

void AnsiParser::StartCsi() {
    state_ = State::kCsi;
    csi_ = CsiSequence{};
    sawIntermediate_ = false;
}

bool AnsiParser::Feed(uint8_t b, ConsoleEvent& out) {
    switch (state_) {
    case State::kGround:
        if (b == kEsc) {
            state_ = State::kEscape;
            return false;
        }
        out.kind = ConsoleEvent::kByte;
        out.byte = b;
        return true;

    case State::kEscape:
        if (b == '[') {
            StartCsi();
            return false;
        }
        if (b == kEsc) return false;  // the first escape led nowhere; this one starts afresh
        if (b >= 0x20 && b <= 0x2F) {  // ESC ( B and its kind run to a final byte
            state_ = State::kEscapeIntermediate;
            return false;
        }
        // Any other two-byte escape is not ours: drop both bytes.
        state_ = State::kGround;
        return false;

    case State::kEscapeIntermediate:
        if (b >= 0x20 && b <= 0x2F) return false;
        if (b == kEsc) {
            state_ = State::kEscape;
            return false;
        }
        state_ = State::kGround;
        if (b < 0x20) {  // broken off: the control byte still acts
            out.kind = ConsoleEvent::kByte;
            out.byte = b;
            return true;
        }
        return false;

    case State::kCsi:
        if (b >= '0' && b <= '9') {
            if (sawIntermediate_) csi_.foreign = true;
            if (csi_.count == 0) csi_.count = 1;
            int& p = csi_.params[csi_.count - 1];
            if (csi_.count <= CsiSequence::kMaxParams) {
                if (p < 0) p = 0;
                p = p * 10 + (b - '0');
                if (p > CsiSequence::kMaxValue) p = CsiSequence::kMaxValue;
            }
            return false;
        }
        if (b == ';') {
            if (sawIntermediate_) csi_.foreign = true;
            if (csi_.count == 0) {
                csi_.params[0] = -1;
                csi_.count = 1;
            }
            if (csi_.count < CsiSequence::kMaxParams) {
                csi_.params[csi_.count] = -1;
                ++csi_.count;
            } else {
                csi_.foreign = true;  // more parameters than any sequence of ours takes
            }
            return false;
        }
        if (b >= 0x3A && b <= 0x3F) {  // ':' and the private markers < = > ?
            csi_.foreign = true;
            return false;
        }
        if (b >= 0x20 && b <= 0x2F) {
            sawIntermediate_ = true;
            csi_.foreign = true;
            return false;
        }
        if (b >= 0x40 && b <= 0x7E) {
            state_ = State::kGround;
            csi_.final = static_cast<char>(b);
            out.kind = ConsoleEvent::kCsi;
            out.csi = csi_;
            return true;
        }
        // Broken off: the partial sequence is dropped. An escape starts a new
        // one, a control byte still acts, anything else goes with the sequence.
        if (b == kEsc) {
            state_ = State::kEscape;
            return false;
        }
        state_ = State::kGround;
        if (b < 0x20) {
            out.kind = ConsoleEvent::kByte;
            out.byte = b;
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace pc
