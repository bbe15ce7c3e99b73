#include "screen/key_decoder.h"

#include <cstdlib>

namespace pc {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr size_t kLongestSequence = 32;  // anything longer is not a key
constexpr uint8_t kUtf8Lead = 0xC3;  // first byte of U+00C0-U+00FF, the 8-bit meta characters
constexpr uint8_t kMetaX = 0xF8;     // 'x' with the meta bit
constexpr uint8_t kMetaN = 0xEE;     // 'n' with the meta bit

uint8_t FunctionKeyScan(int n) {  // F1-F10
    return static_cast<uint8_t>(scan::kF1 + (n - 1));
}

// The first numeric parameter of a CSI body ("13;2" -> 13), 0 when absent.
int FirstParam(const std::string& body) { return std::atoi(body.c_str()); }
}  // namespace

std::string ExtendedKey(uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

std::string KeyDecoder::TakeKey() {
    if (keys_.empty()) return "";
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void KeyDecoder::Clear() {
    keys_.clear();
    seq_.clear();
    overlong_ = false;
    afterCr_ = false;
    utf8Lead_ = false;
}

void KeyDecoder::Feed(uint8_t b) {
    if (utf8Lead_) {
        utf8Lead_ = false;
        // U+00F8 and U+00EE are C3 B8 and C3 AE: the second byte is the
        // character's low six bits with the continuation bit.
        const auto meta = static_cast<uint8_t>(0xC0 | (b & 0x3F));
        if ((b & 0xC0) == 0x80 && (meta == kMetaX || meta == kMetaN)) {
            Emit(ExtendedKey(meta == kMetaX ? scan::kAltX : scan::kAltN));
            return;
        }
        Emit(std::string(1, static_cast<char>(kUtf8Lead)));  // not a key of ours: the bytes as typed
    }
    if (seq_.empty()) {
        FeedPlain(b);
    } else {
        FeedSequence(b);
    }
}

void KeyDecoder::FeedPlain(uint8_t b) {
    const bool afterCr = afterCr_;
    afterCr_ = false;
    switch (b) {
    case kEsc:
        seq_.assign(1, static_cast<char>(kEsc));
        return;
    case '\r':
        afterCr_ = true;
        Emit("\r");
        return;
    case '\n':
        if (!afterCr) Emit("\r");  // CR LF from one Enter is one key
        return;
    case 0x7F:
    case '\b':
        Emit("\b");
        return;
    case 0x00:
        return;  // would read as the lead byte of an extended key
    case kMetaX:
        Emit(ExtendedKey(scan::kAltX));
        return;
    case kMetaN:
        Emit(ExtendedKey(scan::kAltN));
        return;
    case kUtf8Lead:
        utf8Lead_ = true;
        return;
    default:
        Emit(std::string(1, static_cast<char>(b)));
        return;
    }
}

void KeyDecoder::FeedSequence(uint8_t b) {
    if (seq_.size() == 1) {  // just ESC
        switch (b) {
        case '[':
        case 'O':
            seq_ += static_cast<char>(b);
            return;
        case 'x':
        case 'X':
            seq_.clear();
            Emit(ExtendedKey(scan::kAltX));
            return;
        case 'n':
        case 'N':
            seq_.clear();
            Emit(ExtendedKey(scan::kAltN));
            return;
        case kEsc:
            Emit("\x1b");  // the first was a lone Esc; this one starts afresh
            return;
        default:
            seq_.clear();
            Emit("\x1b");
            FeedPlain(b);
            return;
        }
    }

    const bool ss3 = seq_[1] == 'O';
    // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
    if (!ss3 && seq_ == "\x1b[" && b == '[') {
        seq_ += '[';
        return;
    }
    if (b >= 0x20 && b <= 0x3F) {
        // A runaway sequence is not a key: swallowed up to its final byte.
        if (seq_.size() < kLongestSequence) {
            seq_ += static_cast<char>(b);
        } else {
            overlong_ = true;
        }
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        if (overlong_) {
            seq_.clear();
            overlong_ = false;
        } else if (ss3) {
            FinishSs3(static_cast<char>(b));
        } else {
            FinishCsi(static_cast<char>(b));
        }
        return;
    }
    // Broken off by a control or high byte: the partial sequence is dropped.
    seq_.clear();
    overlong_ = false;
    FeedPlain(b);
}

void KeyDecoder::FinishSs3(char final) {
    seq_.clear();
    switch (final) {
    case 'P': Emit(ExtendedKey(scan::kF1)); break;
    case 'Q': Emit(ExtendedKey(scan::kF2)); break;
    case 'R': Emit(ExtendedKey(scan::kF3)); break;
    case 'S': Emit(ExtendedKey(scan::kF4)); break;
    case 'A': Emit(ExtendedKey(scan::kUp)); break;
    case 'B': Emit(ExtendedKey(scan::kDown)); break;
    case 'C': Emit(ExtendedKey(scan::kRight)); break;
    case 'D': Emit(ExtendedKey(scan::kLeft)); break;
    case 'H': Emit(ExtendedKey(scan::kHome)); break;
    case 'F': Emit(ExtendedKey(scan::kEnd)); break;
    case 'M': Emit("\r"); break;  // keypad Enter in application mode
    default: break;
    }
}

void KeyDecoder::FinishCsi(char final) {
    const std::string body = seq_.substr(2);
    seq_.clear();
    if (!body.empty() && body[0] == '[') {  // Linux console F1-F5
        if (body.size() == 1 && final >= 'A' && final <= 'E') Emit(ExtendedKey(FunctionKeyScan(final - 'A' + 1)));
        return;
    }
    if (body.find_first_of("<=>?") != std::string::npos) return;  // reports, not keys
    switch (final) {
    case 'A': Emit(ExtendedKey(scan::kUp)); return;
    case 'B': Emit(ExtendedKey(scan::kDown)); return;
    case 'C': Emit(ExtendedKey(scan::kRight)); return;
    case 'D': Emit(ExtendedKey(scan::kLeft)); return;
    case 'H': Emit(ExtendedKey(scan::kHome)); return;
    case 'F': Emit(ExtendedKey(scan::kEnd)); return;
    case 'P': Emit(ExtendedKey(scan::kF1)); return;
    case 'Q': Emit(ExtendedKey(scan::kF2)); return;
    case 'R': Emit(ExtendedKey(scan::kF3)); return;
    case 'S': Emit(ExtendedKey(scan::kF4)); return;
    case '~': break;
    default: return;
    }
    switch (FirstParam(body)) {
    case 1: case 7: Emit(ExtendedKey(scan::kHome)); return;
    case 2: Emit(ExtendedKey(scan::kInsert)); return;
    case 3: Emit(ExtendedKey(scan::kDelete)); return;
    case 4: case 8: Emit(ExtendedKey(scan::kEnd)); return;
    case 5: Emit(ExtendedKey(scan::kPageUp)); return;
    case 6: Emit(ExtendedKey(scan::kPageDown)); return;
    case 11: Emit(ExtendedKey(scan::kF1)); return;
    case 12: Emit(ExtendedKey(scan::kF2)); return;
    case 13: Emit(ExtendedKey(scan::kF3)); return;
    case 14: Emit(ExtendedKey(scan::kF4)); return;
    case 15: Emit(ExtendedKey(scan::kF5)); return;
    case 17: Emit(ExtendedKey(scan::kF6)); return;
    case 18: Emit(ExtendedKey(scan::kF7)); return;
    case 19: Emit(ExtendedKey(scan::kF8)); return;
    case 20: Emit(ExtendedKey(scan::kF9)); return;
    case 21: Emit(ExtendedKey(scan::kF10)); return;
    default: return;
    }
}

void KeyDecoder::Expire() {
    if (utf8Lead_) {
        utf8Lead_ = false;
        Emit(std::string(1, static_cast<char>(kUtf8Lead)));
    }
    if (seq_.empty()) return;
    const std::string rest = seq_.substr(1);
    seq_.clear();
    if (overlong_) {
        overlong_ = false;
        return;
    }
    Emit("\x1b");
    for (const char c : rest) FeedPlain(static_cast<uint8_t>(c));
}

}  // namespace pc
