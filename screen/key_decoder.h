// Turns the bytes the sysop's terminal sends into PC keys: "" is no key, one
// byte an ordinary key (13 Enter, 8 Backspace, 27 Esc, printables), and NUL
// followed by the scan code an extended key (function keys, arrows, Home,
// Alt-X, Alt-N). Terminal escape sequences of the xterm, VT and Linux
// console kinds are recognised; unknown ones are swallowed whole. Alt-X and
// Alt-N come as ESC x, as the byte with the meta bit, or as that byte in UTF-8.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace pc {

namespace scan {
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                  kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53;
constexpr uint8_t kAltX = 0x2D, kAltN = 0x31;
}  // namespace scan

std::string ExtendedKey(uint8_t scanCode);

class KeyDecoder {
public:
    void Feed(uint8_t b);
    // An escape has started and may still be followed by the rest of a sequence.
    bool Pending() const { return !seq_.empty() || utf8Lead_; }
    // No more bytes came in time: what has started stands as typed keys
    // (a lone ESC is the Esc key).
    void Expire();
    bool HasKey() const { return !keys_.empty(); }
    std::string TakeKey();
    void Clear();

private:
    void FeedPlain(uint8_t b);
    void FeedSequence(uint8_t b);
    void FinishCsi(char final);
    void FinishSs3(char final);
    void Emit(std::string key) { keys_.push_back(std::move(key)); }

    std::deque<std::string> keys_;
    std::string seq_;  // ESC and what followed it, while incomplete
    bool overlong_ = false;  // seq_ outgrew any key; the rest is skipped
    bool afterCr_ = false;
    // A UTF-8 terminal sends the meta-bit keys as two bytes (C3 B8 for Alt-x):
    // the lead byte waits for its second.
    bool utf8Lead_ = false;
};

}  // namespace pc
