/*
 * Packs hellos, screen frames, keys and goodbyes into byte messages for the socket between a door
 * and its viewer, and unpacks them again. Encode gives each payload its header: one type byte,
 * then a two-byte length, low byte first. On the receiving side, bytes enter Reader::Feed in
 * whatever pieces recv returned, Reader::Next cuts out whole messages, and DecodeHello or
 * DecodeFrame checks the payload before its values are used. Byte, GetU16 and GetU32 check no
 * bounds, so their callers compare sizes first.
 */
#include "watch/watch_wire.h"

#include <algorithm>

#include "screen/key_decoder.h"

namespace pc::wire {

namespace {

// Two bytes for each cell, then the cursor's row, its column and a flag byte.
constexpr size_t kFrameSize = kScreenCells * 2 + 3;

void PutU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// One length byte, then the text, cut to `most`. That limit must stay within 255 or the length
// byte would wrap.
void PutText(std::string& out, std::string_view text, size_t most = kMaxText) {
    if (text.size() > most) text = text.substr(0, most);
    out += static_cast<char>(text.size());
    out += text;
}

uint8_t Byte(std::string_view s, size_t at) { return static_cast<uint8_t>(s[at]); }

uint16_t GetU16(std::string_view s, size_t at) {
    return static_cast<uint16_t>(Byte(s, at) | (Byte(s, at + 1) << 8));
}

uint32_t GetU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | Byte(s, at + static_cast<size_t>(i));
    return v;
}

// Moves `at` past the text, so calls can be chained. After the length byte is taken, `at` is at
// most s.size(), so the subtraction cannot wrap.
bool GetText(std::string_view s, size_t& at, std::string& text, size_t most = kMaxText) {
    if (at >= s.size()) return false;
    const size_t n = Byte(s, at++);
    if (n > most || s.size() - at < n) return false;
    text.assign(s.substr(at, n));
    at += n;
    return true;
}

// A type outside this range makes Reader::Next give up the whole stream, so a new type needs it
// widened.
bool KnownType(uint8_t t) { return t >= 1 && t <= 5; }

}  // namespace

std::string Encode(Type type, std::string_view payload) {
    std::string out;
    out += static_cast<char>(type);
    PutU16(out, static_cast<uint16_t>(payload.size()));
    out += payload;
    return out;
}

uint32_t BoardTag(std::string_view name, std::string_view directory) {
    // FNV-1a over the directory, a NUL and the name.
    uint32_t hash = 2166136261u;
    auto add = [&hash](uint8_t b) { hash = (hash ^ b) * 16777619u; };
    for (const char ch : directory) add(static_cast<uint8_t>(ch));
    // The NUL marks where the directory ends: "/a" with "bc" and "/ab" with "c" would otherwise
    // hash the same bytes.
    add(0);
    for (const char ch : name) add(static_cast<uint8_t>(ch));
    return hash;
}

std::string EncodeHello(const Hello& h) {
    std::string p;
    p += static_cast<char>(h.version);
    // This field has 16 bits, so node 70000 goes out as 65535; version 2 repeats the number in
    // full further on.
    PutU16(p, static_cast<uint16_t>(std::min<uint32_t>(h.node, 0xFFFF)));
    PutU32(p, h.pid);
    p += static_cast<char>(h.viewers);
    PutU16(p, static_cast<uint16_t>(h.securityLevel));
    PutU16(p, static_cast<uint16_t>(h.minutesLeft));
    PutU16(p, static_cast<uint16_t>(h.minutesInDoor));
    PutText(p, h.callerName);
    PutText(p, h.activity);
    if (h.version >= 2) {
        PutU32(p, h.node);
        PutU32(p, h.boardTag);
        PutText(p, h.boardName);
        PutText(p, h.boardDirectory, kMaxPath);
    }
    return Encode(Type::kHello, p);
}

bool DecodeHello(std::string_view p, Hello& h) {
    // The fixed part: 1 + 2 + 4 + 1 + 2 + 2 + 2 = 14 bytes. `h` is filled while reading, so a
    // false return can leave it half changed.
    if (p.size() < 14) return false;
    h.version = Byte(p, 0);
    if (h.version != 1 && h.version != 2) return false;
    h.node = GetU16(p, 1);
    h.pid = GetU32(p, 3);
    h.viewers = Byte(p, 7);
    // The cast through int16_t brings the sign back: 0xFFFF is read as -1.
    h.securityLevel = static_cast<int16_t>(GetU16(p, 8));
    h.minutesLeft = static_cast<int16_t>(GetU16(p, 10));
    h.minutesInDoor = static_cast<int16_t>(GetU16(p, 12));
    size_t at = 14;
    if (!GetText(p, at, h.callerName) || !GetText(p, at, h.activity)) return false;
    h.hasBoard = h.version >= 2;
    if (!h.hasBoard) return at == p.size();
    if (p.size() - at < 8) return false;
    // Replaces the 16-bit node read above.
    h.node = GetU32(p, at);
    h.boardTag = GetU32(p, at + 4);
    at += 8;
    return GetText(p, at, h.boardName) && GetText(p, at, h.boardDirectory, kMaxPath) && at == p.size();
}

std::string EncodeFrame(const TextScreen& screen, bool helpShown) {
    std::string p;
    p.reserve(kFrameSize);
    for (const Cell& cell : screen.cells) {
        p += static_cast<char>(cell.ch);
        p += static_cast<char>(cell.attr);
    }
    p += static_cast<char>(screen.cursorRow);
    p += static_cast<char>(screen.cursorCol);
    // Bit 0 is the cursor, bit 1 the help: both on gives 3.
    p += static_cast<char>((screen.cursorVisible ? 1 : 0) | (helpShown ? 2 : 0));
    return Encode(Type::kFrame, p);
}

bool DecodeFrame(std::string_view p, Frame& f) {
    if (p.size() != kFrameSize) return false;
    for (int i = 0; i < kScreenCells; ++i) {
        f.screen.cells[i] = Cell{Byte(p, 2 * static_cast<size_t>(i)), Byte(p, 2 * static_cast<size_t>(i) + 1)};
    }
    const size_t at = kScreenCells * 2;
    const int row = Byte(p, at);
    const int col = Byte(p, at + 1);
    // Rows and columns count from 1, so a 0 is refused too.
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return false;
    f.screen.cursorRow = row;
    f.screen.cursorCol = col;
    f.screen.cursorVisible = (Byte(p, at + 2) & 1) != 0;
    f.helpShown = (Byte(p, at + 2) & 2) != 0;
    return true;
}

std::string EncodeKey(const std::string& key) { return Encode(Type::kKey, key); }

std::string EncodeBye() {
    return Encode(Type::kBye, std::string(1, '\0'));
}

// A key is one plain byte, or a NUL followed by a scan code.
bool KnownKey(std::string_view key) {
    if (key.size() == 1) {
        const uint8_t b = static_cast<uint8_t>(key[0]);
        return b == '\r' || b == '\b' || b == 0x1B || (b >= 0x20 && b < 0x7F);
    }
    if (key.size() != 2 || key[0] != '\0') return false;
    switch (static_cast<uint8_t>(key[1])) {
        case scan::kF1: case scan::kF2: case scan::kF3: case scan::kF4: case scan::kF5:
        case scan::kF6: case scan::kF7: case scan::kF8: case scan::kF9: case scan::kF10:
        case scan::kHome: case scan::kUp: case scan::kPageUp: case scan::kLeft:
        case scan::kRight: case scan::kEnd: case scan::kDown: case scan::kPageDown:
        case scan::kInsert: case scan::kDelete: case scan::kAltX: case scan::kAltN:
            return true;
        default:
            return false;
    }
}

void Reader::Feed(std::string_view bytes) {
    if (broken_) return;
    buffer_ += bytes;
}

bool Reader::Next(Message& message) {
    if (broken_ || buffer_.size() < 3) return false;
    const uint8_t type = Byte(buffer_, 0);
    const size_t length = GetU16(buffer_, 1);
    // Tested once the header is there, before waiting for the payload. After a bad header the next
    // message's start is unknown, so the reader stays broken and Feed drops what follows.
    if (!KnownType(type) || length > kMaxPayload) {
        broken_ = true;
        buffer_.clear();
        return false;
    }
    // A partial message stays buffered: with length 4, nothing is taken until 7 bytes are there.
    if (buffer_.size() < 3 + length) return false;
    message.type = static_cast<Type>(type);
    message.payload = buffer_.substr(3, length);
    buffer_.erase(0, 3 + length);
    return true;
}

std::string PrintableText(std::string_view text) { return PrintableText(text, kMaxText); }

std::string PrintableText(std::string_view text, size_t limit) {
    std::string out;
    for (const char ch : text.substr(0, std::min(text.size(), limit))) {
        const uint8_t b = static_cast<uint8_t>(ch);
        out += (b < 0x20 || b == 0x7F || b >= 0x80) ? '?' : ch;
    }
    return out;
}

}  // namespace pc::wire
