// The renderer: bytes for the sysop's terminal from the last drawn screen and the new one.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "screen/pc_charset.h"
#include "screen/screen_renderer.h"
#include "screen/video_screen.h"
#include "support/vt_screen.h"

namespace {

// A small terminal of its own, understanding just what an ANSI terminal
// would: CUP, ED 2, SGR, DECTCEM and UTF-8 text. It turns the renderer's
// bytes back into PC cells.
class TestTerminal {
public:
    TestTerminal() {
        // Inverts the renderer's character table. This works because no two bytes from 1 to 255
        // share a glyph, which the PcCharset test checks.
        for (int ch = 0; ch < 256; ++ch) glyphToPc_[pc::PcToUnicode(static_cast<uint8_t>(ch))] = static_cast<uint8_t>(ch);
        glyphToPc_[U' '] = ' ';  // byte 0 shows as a blank too; a blank reads back as 32
    }

    // Walks the bytes once: an escape sequence goes to Csi, anything else is decoded as one UTF-8
    // character and goes to Put. A failed ASSERT leaves just the helper it stands in, so a test
    // that needs to stop must look for fatal failures itself.
    void Feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            const uint8_t b = static_cast<uint8_t>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI expected";
                // Collects up to the final byte, 0x40 to 0x7E: in ESC[10;40H the parameters are
                // 10;40 and the final is H.
                size_t j = i + 2;
                std::string params;
                while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) params += bytes[j++];
                ASSERT_LT(j, bytes.size());
                Csi(params, bytes[j]);
                i = j + 1;
                continue;
            }
            // PC characters below 32 have glyphs and must arrive as such; sent raw, the terminal
            // would obey them as controls.
            ASSERT_GE(b, 0x20) << "control byte " << int(b) << " sent as text";
            ASSERT_NE(b, 0x7f);
            char32_t u = 0;
            int more = 0;
            if (b < 0x80) {
                u = b;
            } else if ((b & 0xE0) == 0xC0) {
                u = b & 0x1F;
                more = 1;
            } else {
                // Three bytes are the longest form accepted; a stray continuation byte or a
                // four-byte lead fails here.
                ASSERT_EQ(b & 0xF0, 0xE0);
                u = b & 0x0F;
                more = 2;
            }
            // Each following byte adds six bits: E2 96 88 gives 0x2, then 0x96, then 0x2588.
            for (int k = 0; k < more; ++k) u = (u << 6) | (static_cast<uint8_t>(bytes[i + 1 + k]) & 0x3F);
            ASSERT_FALSE(u >= 0x80 && u < 0xA0) << "C1 control sent";
            i += 1 + more;
            // Checked first because operator[] would insert byte 0 for an unknown glyph.
            ASSERT_TRUE(glyphToPc_.count(u));
            Put(glyphToPc_[u]);
        }
    }

    pc::Cell At(int r, int c) const { return cells[(r - 1) * 80 + (c - 1)]; }

    pc::CellArray cells{};
    int row = 1, col = 1;
    bool cursorVisible = true;
    uint8_t attr = 0x07;

private:
    void Put(uint8_t ch) {
        // Column 81 is a legal resting place after the last glyph; there is no wrap, so the next
        // glyph without a move fails.
        ASSERT_LE(col, 80) << "text past the last column";
        cells[(row - 1) * 80 + (col - 1)] = pc::Cell{ch, attr};
        ++col;  // past 80: only an explicit move makes sense next
    }

    void Csi(const std::string& params, char final) {
        if (!params.empty() && params[0] == '?') {
            ASSERT_TRUE(params == "?25" && (final == 'l' || final == 'h'));
            cursorVisible = final == 'h';
            return;
        }
        const std::vector<int> p = CsiNumbers(params);
        // ANSI order to PC order: red is 1 in ANSI and 4 on the PC.
        static const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        switch (final) {
        case 'H':
            row = p.size() > 0 && p[0] > 0 ? p[0] : 1;
            col = p.size() > 1 && p[1] > 0 ? p[1] : 1;
            break;
        case 'J':
            ASSERT_EQ(p[0], 2);
            // Clearing uses grey on black whatever the current colour, and leaves the cursor where
            // it was.
            cells.fill(pc::Cell{' ', 0x07});
            break;
        case 'm':
            // Codes apply left to right. For 0;1;5;31;40 the attribute goes 07, 0F, 8F, 8C, 8C.
            // Codes 30 to 37 keep the bright bit, so bold may come before the colour, while 90 to
            // 97 set it themselves.
            for (const int v : p) {
                if (v == 0) attr = 0x07;
                else if (v == 1) attr |= 0x08;
                else if (v == 5) attr |= 0x80;
                else if (v >= 30 && v <= 37) attr = static_cast<uint8_t>((attr & 0xF8) | kAnsiToPc[v - 30]);
                else if (v >= 90 && v <= 97) attr = static_cast<uint8_t>((attr & 0xF0) | 8 | kAnsiToPc[v - 90]);
                else if (v >= 40 && v <= 47) attr = static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[v - 40] << 4));
                else FAIL() << "SGR " << v;
            }
            break;
        default:
            FAIL() << "unexpected final " << final;
        }
    }

    std::map<char32_t, uint8_t> glyphToPc_;
};

pc::TextScreen RandomScreen(std::mt19937& rng) {
    pc::TextScreen s;
    for (pc::Cell& c : s.cells) {
        c.ch = static_cast<uint8_t>(rng() % 256);
        // Byte 0 reads back from the terminal as 32 and would never compare equal.
        if (c.ch == 0) c.ch = ' ';
        c.attr = static_cast<uint8_t>(rng() % 256);
    }
    s.cursorRow = static_cast<int>(rng() % 25) + 1;
    s.cursorCol = static_cast<int>(rng() % 80) + 1;
    s.cursorVisible = rng() % 2 == 0;
    return s;
}

void ExpectShows(const TestTerminal& t, const pc::TextScreen& s) {
    for (int i = 0; i < pc::kScreenCells; ++i) {
        ASSERT_EQ(t.cells[i], s.cells[i]) << "cell " << i / 80 + 1 << "," << i % 80 + 1;
    }
    EXPECT_EQ(t.row, s.cursorRow);
    EXPECT_EQ(t.col, s.cursorCol);
    EXPECT_EQ(t.cursorVisible, s.cursorVisible);
}

TEST(PcCharset, LookAlikes) {
    EXPECT_EQ(pc::PcToUnicode(24), U'\u2191');
    EXPECT_EQ(pc::PcToUnicode(25), U'\u2193');
    EXPECT_EQ(pc::PcToUnicode(26), U'\u2192');
    EXPECT_EQ(pc::PcToUnicode(27), U'\u2190');
    EXPECT_EQ(pc::PcToUnicode(219), U'\u2588');
    EXPECT_EQ(pc::PcToUnicode(225), U'\u00DF');
    EXPECT_EQ(pc::PcToUnicode(196), U'\u2500');
    EXPECT_EQ(pc::PcToUnicode(127), U'\u2302');
    EXPECT_EQ(pc::PcToUnicode('A'), U'A');
    std::string s;
    pc::AppendPcGlyphUtf8(s, 219);
    EXPECT_EQ(s, "\xE2\x96\x88");

    // Every byte is a visible glyph, distinct from the others (0 and 255 are blanks).
    std::map<char32_t, int> seen;
    for (int ch = 0; ch < 256; ++ch) {
        const char32_t u = pc::PcToUnicode(static_cast<uint8_t>(ch));
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << ch;
        // Byte 0 is left out because it shares the blank with 32; emplace reports a repeated glyph
        // by returning false.
        if (ch != 0) {
            EXPECT_TRUE(seen.emplace(u, ch).second) << ch << " and " << seen[u];
        }
        const char a = pc::PcGlyphAscii(static_cast<uint8_t>(ch));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << ch;
    }
}

TEST(ScreenRenderer, FirstDrawThenOnlyTheChanges) {
    const pc::RenderCaps caps = pc::AnsiRenderCaps(true, true);
    pc::TextScreen screen;
    screen.At(1, 1) = pc::Cell{'H', 0x1F};
    screen.At(25, 80) = pc::Cell{219, 0x8C};

    // With nothing known to be drawn, the renderer must send the full picture.
    const pc::DrawnScreen none;
    const std::string first = pc::RenderScreen(none, screen, caps);
    TestTerminal t;
    t.Feed(first);
    ExpectShows(t, screen);
    // Rendering does not record what was sent; DrawnAfter does, and it takes the same earlier
    // state, screen and capabilities as the render call.
    pc::DrawnScreen drawn = pc::DrawnAfter(none, screen, caps);

    EXPECT_EQ(pc::RenderScreen(drawn, screen, caps), "");  // nothing changed, nothing sent

    pc::TextScreen next = screen;
    next.At(10, 40) = pc::Cell{'x', 0x07};
    next.At(10, 41) = pc::Cell{'y', 0x07};
    // The neighbours x and y share one move and one colour. The final move is needed because
    // drawing left the cursor at column 42.
    const std::string diff = pc::RenderScreen(drawn, next, caps);
    // Cursor hidden while drawing, one move, one colour, two glyphs, cursor back and shown.
    EXPECT_EQ(diff, "\x1b[?25l\x1b[10;40H\x1b[0;37;40mxy\x1b[1;1H\x1b[?25h");
    t.Feed(diff);
    ExpectShows(t, next);
    drawn = pc::DrawnAfter(drawn, next, caps);

    // A cursor move alone is just that.
    next.cursorRow = 5;
    next.cursorCol = 6;
    // No glyphs are drawn, so there is no hiding and showing.
    EXPECT_EQ(pc::RenderScreen(drawn, next, caps), "\x1b[5;6H");
    drawn = pc::DrawnAfter(drawn, next, caps);
    next.cursorVisible = false;
    EXPECT_EQ(pc::RenderScreen(drawn, next, caps), "\x1b[?25l");
}

TEST(ScreenRenderer, BrightAsBoldOrAixtermAndBlink) {
    EXPECT_EQ(pc::AnsiSgr(0x0E, true, true), "\x1b[0;93;40m");
    EXPECT_EQ(pc::AnsiSgr(0x0E, false, true), "\x1b[0;1;33;40m");
    EXPECT_EQ(pc::AnsiSgr(0x8C, false, true), "\x1b[0;1;5;31;40m");
    // Without blink the top bit is dropped; it does not brighten the background, which stays 40.
    EXPECT_EQ(pc::AnsiSgr(0x8C, false, false), "\x1b[0;1;31;40m");
    EXPECT_EQ(pc::AnsiSgr(0x41, true, true), "\x1b[0;34;41m");  // blue on red
}

TEST(ScreenRenderer, RandomChangesRoundTripThroughATerminal) {
    // A fixed seed repeats the same sequence on every run.
    std::mt19937 rng(12345);
    for (const bool aixterm : {true, false}) {
        const pc::RenderCaps caps = pc::AnsiRenderCaps(aixterm, true);
        TestTerminal t;
        pc::DrawnScreen drawn;
        pc::TextScreen screen = RandomScreen(rng);
        for (int round = 0; round < 30; ++round) {
            t.Feed(pc::RenderScreen(drawn, screen, caps));
            ExpectShows(t, screen);
            // An error would carry into later rounds, since the terminal and the drawn state are
            // kept, so the first mismatch ends the test.
            if (HasFatalFailure()) return;
            drawn = pc::DrawnAfter(drawn, screen, caps);
            // Change a few cells, a run, or everything.
            const int changes = round % 10 == 9 ? 2000 : static_cast<int>(rng() % 40);
            const pc::TextScreen other = RandomScreen(rng);
            // Rounds 9, 19 and 29 make 2000 picks; a cell may be picked more than once.
            for (int k = 0; k < changes; ++k) {
                const size_t i = rng() % pc::kScreenCells;
                screen.cells[i] = other.cells[i];
            }
            screen.cursorRow = other.cursorRow;
            screen.cursorCol = other.cursorCol;
            screen.cursorVisible = other.cursorVisible;
        }
    }
}

TEST(ScreenRenderer, UnsafeCornerIsNeverWritten) {
    pc::RenderCaps caps = pc::AnsiRenderCaps(true, true);
    // On some terminals a glyph in the last cell scrolls the screen.
    caps.cornerSafe = false;
    pc::TextScreen screen;
    screen.At(25, 80) = pc::Cell{'Z', 0x07};
    screen.At(25, 79) = pc::Cell{'Y', 0x07};
    TestTerminal t;
    t.Feed(pc::RenderScreen(pc::DrawnScreen{}, screen, caps));
    EXPECT_EQ(t.At(25, 79).ch, 'Y');
    EXPECT_EQ(t.At(25, 80).ch, ' ');
    const pc::DrawnScreen drawn = pc::DrawnAfter(pc::DrawnScreen{}, screen, caps);
    // The skipped corner must not count as a pending change, or it would be tried at each redraw.
    EXPECT_EQ(pc::RenderScreen(drawn, screen, caps), "");
}

TEST(ScreenRenderer, AsciiStandInsWithoutUtf8) {
    pc::RenderCaps caps = pc::AnsiRenderCaps(true, true);
    caps.utf8 = false;
    pc::TextScreen screen;
    screen.At(1, 1) = pc::Cell{0xC9, 0x07};
    screen.At(1, 2) = pc::Cell{0xCD, 0x07};
    screen.At(1, 3) = pc::Cell{0x1B, 0x07};  // ESC as a character is the left arrow glyph
    const std::string out = pc::RenderScreen(pc::DrawnScreen{}, screen, caps);
    for (const char c : out) EXPECT_LT(static_cast<uint8_t>(c), 0x80);
    // The double corner, double line and left arrow become +, - and <, side by side because they
    // share a colour.
    EXPECT_NE(out.find("+-<"), std::string::npos);
}

}  // namespace
