// The messages between a door and the viewers of its node, on a UNIX stream
// socket: a type byte, a little-endian 16-bit payload length, the payload.
// Pure encoding and decoding; an unknown type or an oversized message makes
// the stream unusable (the connection is then closed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/video_screen.h"

namespace pc::wire {

// Version 2 adds the node in full and the board to the greeting; a viewer
// still reads the greeting of version 1.
constexpr uint8_t kVersion = 2;
constexpr size_t kMaxPayload = 8192;
constexpr size_t kMaxText = 80;   // names and activities on the wire
constexpr size_t kMaxPath = 255;  // the board's directory on the wire

enum class Type : uint8_t {
    kHello = 1,   // door -> viewer, first: who and what is running
    kFrame = 2,   // door -> viewer: the whole screen
    kKey = 3,     // viewer -> door: one PC key
    kBye = 4,     // either way: the end
    kAttach = 5,  // viewer -> door: send frames (a --list query never does)
};

struct Hello {
    uint8_t version = kVersion;
    uint32_t node = 0;  // in 16 bits in version 1 (cut to 65535 there)
    uint32_t pid = 0;
    uint8_t viewers = 0;
    int16_t securityLevel = 0;
    int16_t minutesLeft = 0;
    int16_t minutesInDoor = 0;
    std::string callerName;
    std::string activity;
    // Version 2: which board the door runs for (a door of version 1 says nothing).
    bool hasBoard = false;
    uint32_t boardTag = 0;
    std::string boardName;       // the BBS name of its configuration
    std::string boardDirectory;  // the directory of its configuration
};

// What tells two boards apart: a hash of the directory of the door's
// configuration and the BBS name in it.
uint32_t BoardTag(std::string_view name, std::string_view directory);

struct Frame {
    TextScreen screen;  // cells, cursor and its visibility
    bool helpShown = false;
};

struct Message {
    Type type = Type::kBye;
    std::string payload;
};

std::string Encode(Type type, std::string_view payload);
std::string EncodeHello(const Hello& hello);
std::string EncodeFrame(const TextScreen& screen, bool helpShown);
std::string EncodeKey(const std::string& key);
// The end of a connection, from either side: the type closes it, the one
// payload byte is always 0.
std::string EncodeBye();

bool DecodeHello(std::string_view payload, Hello& hello);
bool DecodeFrame(std::string_view payload, Frame& frame);

// Whether a key is one the door acts on: Enter, Backspace, Esc, a printable
// character, or NUL plus the scan code of a key the sysop's keyboard has.
bool KnownKey(std::string_view key);

// Splits a byte stream into messages.
class Reader {
public:
    void Feed(std::string_view bytes);
    // The next complete message; false when none is complete yet.
    bool Next(Message& message);
    bool Broken() const { return broken_; }

private:
    std::string buffer_;
    bool broken_ = false;
};

// Caller-supplied text made safe to print: control bytes and DEL shown as
// '?', cut to kMaxText.
std::string PrintableText(std::string_view text);
// The same, cut to `limit` bytes (a path and what is wrong with it).
std::string PrintableText(std::string_view text, size_t limit);

}  // namespace pc::wire
