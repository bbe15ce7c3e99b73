// Bytes from the sysop's terminal decoded into PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/key_decoder.h"

namespace {

using pc::ExtendedKey;
namespace scan = pc::scan;

std::vector<std::string> Decode(const std::string& bytes, bool expire = false) {
    pc::KeyDecoder d;
    for (const char c : bytes) d.Feed(static_cast<uint8_t>(c));
    if (expire) d.Expire();
    std::vector<std::string> keys;
    while (d.HasKey()) keys.push_back(d.TakeKey());
    return keys;
}

std::string Show(const std::vector<std::string>& keys) {
    std::string s;
    for (const std::string& k : keys) {
        s += '[';
        for (const char c : k) s += std::to_string(static_cast<uint8_t>(c)) + ' ';
        s += ']';
    }
    return s;
}

struct Case {
    std::string bytes;
    std::vector<std::string> keys;
};

TEST(KeyDecoder, Table) {
    const std::string E = "\x1b";
    const std::vector<Case> cases = {
        {"a", {"a"}},
        {"Z~ ", {"Z", "~", " "}},
        {"\r", {"\r"}},
        {"\n", {"\r"}},
        {"\r\n", {"\r"}},  // one Enter, not two
        {"\r\r", {"\r", "\r"}},
        {"\n\n", {"\r", "\r"}},
        {"\b", {"\b"}},
        {"\x7f", {"\b"}},
        {std::string("\0", 1), {}},
        {"\x03", {"\x03"}},
        {"\x82", {"\x82"}},
        // Function keys: xterm / VT (SS3), VT220 (CSI n ~), Linux console (CSI [ x).
        {E + "OR", {ExtendedKey(scan::kF3)}},
        {E + "OS", {ExtendedKey(scan::kF4)}},
        {E + "[13~", {ExtendedKey(scan::kF3)}},
        {E + "[14~", {ExtendedKey(scan::kF4)}},
        {E + "[[C", {ExtendedKey(scan::kF3)}},
        {E + "[[D", {ExtendedKey(scan::kF4)}},
        {E + "[[E", {ExtendedKey(scan::kF5)}},
        {E + "[15~", {ExtendedKey(scan::kF5)}},
        {E + "[18~", {ExtendedKey(scan::kF7)}},
        {E + "[19~", {ExtendedKey(scan::kF8)}},
        {E + "[20~", {ExtendedKey(scan::kF9)}},
        {E + "[21~", {ExtendedKey(scan::kF10)}},
        {E + "[1;2R", {ExtendedKey(scan::kF3)}},  // with a modifier
        {E + "[15;5~", {ExtendedKey(scan::kF5)}},
        // Arrows and Home in normal and application cursor modes.
        {E + "[A", {ExtendedKey(scan::kUp)}},
        {E + "[B", {ExtendedKey(scan::kDown)}},
        {E + "[C", {ExtendedKey(scan::kRight)}},
        {E + "[D", {ExtendedKey(scan::kLeft)}},
        {E + "OA", {ExtendedKey(scan::kUp)}},
        {E + "OD", {ExtendedKey(scan::kLeft)}},
        {E + "[1;5C", {ExtendedKey(scan::kRight)}},
        {E + "[H", {ExtendedKey(scan::kHome)}},
        {E + "[1~", {ExtendedKey(scan::kHome)}},
        {E + "[7~", {ExtendedKey(scan::kHome)}},
        {E + "OH", {ExtendedKey(scan::kHome)}},
        // Alt-X and Alt-N: ESC prefix and the meta bit.
        {E + "x", {ExtendedKey(scan::kAltX)}},
        {E + "X", {ExtendedKey(scan::kAltX)}},
        {"\xf8", {ExtendedKey(scan::kAltX)}},
        {E + "n", {ExtendedKey(scan::kAltN)}},
        {E + "N", {ExtendedKey(scan::kAltN)}},
        {"\xee", {ExtendedKey(scan::kAltN)}},
        // ... and the meta-bit byte as a UTF-8 terminal sends it.
        {"\xc3\xb8", {ExtendedKey(scan::kAltX)}},
        {"\xc3\xae", {ExtendedKey(scan::kAltN)}},
        {"a\xc3\xb8\xc3\xae" "b", {"a", ExtendedKey(scan::kAltX), ExtendedKey(scan::kAltN), "b"}},
        // Other two-byte characters stay the bytes they were.
        {"\xc3\xa9", {"\xc3", "\xa9"}},
        {"\xc3\xc3\xb8", {"\xc3", ExtendedKey(scan::kAltX)}},
        {"\xc3" + E + "[A", {"\xc3", ExtendedKey(scan::kUp)}},
        // Several keys in one read.
        {E + "[A" + E + "OR" + "q\r", {ExtendedKey(scan::kUp), ExtendedKey(scan::kF3), "q", "\r"}},
        // Unknown sequences are swallowed whole.
        {E + "[99~z", {"z"}},
        {E + "[?1;2c" + "z", {"z"}},
        {E + "OZz", {"z"}},
        {E + "[" + std::string(40, '1') + "~z", {"z"}},  // runaway
        // ESC before an ordinary key, or before another ESC.
        {E + "a", {"\x1b", "a"}},
        {E + E + "[A", {"\x1b", ExtendedKey(scan::kUp)}},
        {E + "[\r", {"\r"}},  // broken off: the control key still counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << Show({c.bytes});
    }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheDeadline) {
    pc::KeyDecoder d;
    d.Feed(0x1b);
    EXPECT_FALSE(d.HasKey());
    EXPECT_TRUE(d.Pending());
    d.Expire();
    EXPECT_FALSE(d.Pending());
    EXPECT_EQ(d.TakeKey(), "\x1b");
    EXPECT_FALSE(d.HasKey());

    // A sequence arriving in pieces before the deadline is still one key.
    d.Feed(0x1b);
    d.Feed('[');
    EXPECT_TRUE(d.Pending());
    d.Feed('2');
    d.Feed('1');
    d.Feed('~');
    EXPECT_FALSE(d.Pending());
    EXPECT_EQ(d.TakeKey(), ExtendedKey(scan::kF10));

    // A part sequence that runs out of time stands as the keys typed.
    EXPECT_EQ(Show(Decode("\x1b[", true)), Show({"\x1b", "["}));
    EXPECT_EQ(Show(Decode("\x1bO", true)), Show({"\x1b", "O"}));
    EXPECT_EQ(Show(Decode("q", true)), Show({"q"}));
    // So does a UTF-8 lead byte whose second byte never came.
    EXPECT_EQ(Show(Decode("\xc3", true)), Show({"\xc3"}));
}

TEST(KeyDecoder, KeyCodesAreNulPlusScan) {
    EXPECT_EQ(ExtendedKey(scan::kF8), std::string("\0\x42", 2));
    EXPECT_EQ(ExtendedKey(scan::kAltX), std::string("\0\x2d", 2));
    EXPECT_EQ(ExtendedKey(scan::kHome), std::string("\0\x47", 2));
}

}  // namespace
