// Recognises the byte stream written to the console device: plain bytes,
// complete CSI sequences (ESC [ params final), and everything else that an
// escape starts, which is swallowed. It keeps no screen state and acts on
// nothing; the console device applies what it reports.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct CsiSequence {
    static constexpr int kMaxParams = 16;
    static constexpr int kMaxValue = 9999;
    char final = 0;
    int count = 0;                       // parameters given (an empty one counts)
    std::array<int, kMaxParams> params{};  // -1 where a parameter was left empty
    // A private marker (? = < >), an intermediate byte or a sub-parameter
    // separator: a sequence of some other dialect, to be ignored.
    bool foreign = false;

    int Param(int i, int fallback) const {
        return i < count && params[i] >= 0 ? params[i] : fallback;
    }
};

struct ConsoleEvent {
    enum Kind { kByte, kCsi } kind = kByte;
    uint8_t byte = 0;  // kByte: a text or control byte to act on
    CsiSequence csi;   // kCsi
};

class AnsiParser {
public:
    // Takes one byte; returns true and fills out when it completes an event.
    bool Feed(uint8_t b, ConsoleEvent& out);
    void Reset() { state_ = State::kGround; }

private:
    enum class State { kGround, kEscape, kEscapeIntermediate, kCsi };
    void StartCsi();
    State state_ = State::kGround;
    CsiSequence csi_;
    bool sawIntermediate_ = false;
};

}  // namespace pc
