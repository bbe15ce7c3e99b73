// The messages between a door and its viewers: what goes through whole,
// what breaks the stream, and which keys a viewer may send.
#include <gtest/gtest.h>

#include <string>

#include "screen/key_decoder.h"
#include "watch/watch_wire.h"

namespace {

using namespace pc::wire;

TEST(WatchWire, HelloAndFrameArriveWholeThroughAnySplit) {
    Hello hello;
    // 300 is 0x012C, so both bytes of the node have to arrive. Likewise the pid 123456 needs more
    // than 16 bits, and the level below has to keep its sign.
    hello.node = 300;
    hello.pid = 123456;
    hello.viewers = 2;
    hello.securityLevel = -5;
    hello.minutesLeft = 1234;
    hello.minutesInDoor = 7;
    hello.callerName = std::string(200, 'N');  // cut to the wire's limit
    hello.activity = "ratio screen";

    pc::TextScreen screen;
    // The two bytes of a cell run at different rates: cell 40 gets 40 and 280 - 256 = 24. Cells
    // that were swapped or shifted on the way would not compare equal.
    for (int i = 0; i < pc::kScreenCells; ++i) screen.cells[i] = pc::Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
    // Row 25 and column 80 count from 1, the furthest corner the cursor can reach; the refusal
    // test below uses row 26.
    screen.cursorRow = 25;
    screen.cursorCol = 80;
    screen.cursorVisible = false;

    const std::string stream = EncodeHello(hello) + EncodeFrame(screen, true) + EncodeKey(pc::ExtendedKey(pc::scan::kUp));
    // One byte at a time splits even the three-byte header, 7 cuts at odd places, and 4096 can
    // bring the end of one message together with the next. Hence Next is called until it has no
    // more to give.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        Reader reader;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(std::string_view(stream).substr(at, piece));
            Message m;
            while (reader.Next(m)) got.push_back(m);
        }
        ASSERT_EQ(got.size(), 3u) << "pieces of " << piece;
        Hello h;
        ASSERT_TRUE(DecodeHello(got[0].payload, h));
        EXPECT_EQ(h.node, 300);
        EXPECT_EQ(h.pid, 123456u);
        EXPECT_EQ(h.viewers, 2);
        EXPECT_EQ(h.securityLevel, -5);
        EXPECT_EQ(h.minutesLeft, 1234);
        EXPECT_EQ(h.minutesInDoor, 7);
        EXPECT_EQ(h.callerName, std::string(kMaxText, 'N'));
        EXPECT_EQ(h.activity, "ratio screen");
        Frame f;
        ASSERT_TRUE(DecodeFrame(got[1].payload, f));
        EXPECT_EQ(f.screen.cells, screen.cells);
        EXPECT_EQ(f.screen.cursorRow, 25);
        EXPECT_EQ(f.screen.cursorCol, 80);
        EXPECT_FALSE(f.screen.cursorVisible);
        EXPECT_TRUE(f.helpShown);
        EXPECT_EQ(got[2].type, Type::kKey);
        // The payload of a key message is the key's own string, compared here with its leading
        // zero byte included.
        EXPECT_EQ(got[2].payload, pc::ExtendedKey(pc::scan::kUp));
    }
}

TEST(WatchWire, TheGreetingTellsTheBoardAndTheWholeNodeAndAnOlderOneStillReads) {
    Hello hello;
    // 70000 does not fit in 16 bits. The old field must then read 0xFFFF, not the 4464 that
    // dropping the high bits would give, while the decoded node is still 70000.
    hello.node = 70000;
    hello.pid = 42;
    hello.callerName = "JOHN CALLER";
    hello.activity = "prompt";
    hello.boardTag = BoardTag("Riverside", "/srv/bbs");
    hello.boardName = "Riverside";
    hello.boardDirectory = std::string(300, 'd');  // cut to the wire's limit
    Reader reader;
    reader.Feed(EncodeHello(hello));
    Message m;
    ASSERT_TRUE(reader.Next(m));
    Hello got;
    ASSERT_TRUE(DecodeHello(m.payload, got));
    EXPECT_EQ(got.node, 70000u);
    EXPECT_TRUE(got.hasBoard);
    EXPECT_EQ(got.boardTag, hello.boardTag);
    EXPECT_EQ(got.boardName, "Riverside");
    EXPECT_EQ(got.boardDirectory, std::string(kMaxPath, 'd'));
    // The first 16 bits of the node stay where a version 1 greeting had them.
    EXPECT_EQ(static_cast<uint8_t>(m.payload[1]) | static_cast<uint8_t>(m.payload[2]) << 8, 0xFFFF);
    // A board's tag tells its directory and its name apart.
    EXPECT_NE(BoardTag("Riverside", "/srv/bbs"), BoardTag("Riverside", "/srv/bbs2"));
    // Both pairs join to "Riverside/srv/bbs", so a tag taken over the bare joined text would be
    // the same for two boards.
    EXPECT_NE(BoardTag("Riverside", "/srv/bbs"), BoardTag("Riversid", "e/srv/bbs"));

    // A door of version 1 says nothing of its board.
    hello.version = 1;
    hello.node = 300;
    reader.Feed(EncodeHello(hello));
    ASSERT_TRUE(reader.Next(m));
    ASSERT_TRUE(DecodeHello(m.payload, got));
    EXPECT_EQ(got.node, 300u);
    // The same Hello held a board from the decode before, so decoding has to clear the flag, not
    // just leave it unset.
    EXPECT_FALSE(got.hasBoard);
    // A version 2 greeting cut short, or with bytes after its end, is refused.
    hello.version = 2;
    // Decoders take the payload alone, so the header of type and two length bytes is dropped.
    const std::string whole = EncodeHello(hello).substr(3);
    EXPECT_FALSE(DecodeHello(whole.substr(0, whole.size() - 1), got));
    EXPECT_FALSE(DecodeHello(whole + "x", got));
}

TEST(WatchWire, UnknownTypesOversizeAndBadPayloadsAreRefused) {
    Reader unknown;
    // The count is needed because the literal holds zero bytes. With a length of 0 the message is
    // complete, so the reader has nothing to wait for and Broken tells refusal from waiting.
    unknown.Feed(std::string("\x09\x00\x00", 3));
    Message m;
    EXPECT_FALSE(unknown.Next(m));
    EXPECT_TRUE(unknown.Broken());

    Reader oversize;
    const uint16_t length = static_cast<uint16_t>(kMaxPayload + 1);
    // The length goes low byte first. No payload follows: the header alone must break the stream,
    // before anything that long is gathered.
    oversize.Feed(std::string{static_cast<char>(Type::kKey), static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)});
    EXPECT_FALSE(oversize.Next(m));
    EXPECT_TRUE(oversize.Broken());

    Frame f;
    EXPECT_FALSE(DecodeFrame(std::string(100, 'x'), f));
    std::string frame = EncodeFrame(pc::TextScreen{}, false).substr(3);
    // The cursor row follows the cells, which take two bytes each.
    frame[pc::kScreenCells * 2] = 26;  // cursor below the screen
    EXPECT_FALSE(DecodeFrame(frame, f));
    Hello h;
    std::string hello = EncodeHello(Hello{}).substr(3);
    hello[0] = 99;  // another version
    EXPECT_FALSE(DecodeHello(hello, h));
    // The version byte is intact here, so it is the missing rest that gets this refused.
    EXPECT_FALSE(DecodeHello(EncodeHello(Hello{}).substr(3, 10), h));
}

TEST(WatchWire, OnlyTheSysopsKeysAreKnown) {
    struct Case {
        std::string key;
        bool known;
    };
    // A key is one byte, or a zero byte and a known scan code, already decoded: the terminal's own
    // "\x1b[A" for the up arrow is refused. Strings with a zero byte need their length given, or
    // they would end up empty.
    const Case cases[] = {
        {"a", true}, {"~", true}, {" ", true}, {"\r", true}, {"\b", true}, {"\x1b", true},
        {pc::ExtendedKey(pc::scan::kF5), true}, {pc::ExtendedKey(pc::scan::kF10), true},
        {pc::ExtendedKey(pc::scan::kUp), true}, {pc::ExtendedKey(pc::scan::kAltX), true},
        {pc::ExtendedKey(pc::scan::kHome), true},
        {"", false}, {"\x03", false}, {"\n", false}, {"\x7f", false}, {"\x80", false}, {"\xff", false},
        {"ab", false}, {std::string("\0\x99", 2), false}, {std::string("\0\x01", 2), false},
        {std::string("\0\x48\x48", 3), false}, {"\x1b[A", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KnownKey(c.key), c.known) << "key of " << c.key.size() << " bytes";
}

TEST(WatchWire, CallerTextPrintsAsPlainCharacters) {
    // Each control or high byte becomes one question mark, so the length stays the same. Without
    // its escape byte, "[2J" is plain text and clears no screen.
    EXPECT_EQ(PrintableText("JOHN\x1b[2J\r\nDOE\x7f\x9b"), "JOHN?[2J??DOE??");
    EXPECT_EQ(PrintableText(std::string(100, 'x')).size(), kMaxText);
}

}  // namespace
