// overlay_test.cpp: font loading, text cells, base-15 numbers and the overlay
// lines, read back from the frame with the font that drew them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/overlay.h"
#include "engine/state.h"
#include "scene/scene.h"
#include "support/test_support.h"

namespace {
constexpr int W = 320, H = 240;
constexpr Pixel15 kBackdrop = 0x1234;

// A glyph for every code 32..129: 28 bits (4 x 7) from the code, distinct
// for every code; column 4 of each cell is spacing.
unsigned glyphBits(unsigned code) { return (code * 2654435761u) >> 4 & 0x0FFFFFFFu; }
bool inkAt(unsigned code, int x, int y) { return x < 4 && (glyphBits(code) >> (y * 4 + x) & 1u); }

// The raw picture: 800 bytes of header and palette, then 7 rows of 490
// bytes; ink is 250 and the background uses values on either side of it.
std::string fontFile()
{
    std::string s(800, '\xFA');  // ink values in the header must not matter
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 490; ++x) {
            const unsigned code = 32 + static_cast<unsigned>(x / 5);
            s += inkAt(code, x % 5, y) ? '\xFA' : ((x + y) % 2 ? '\xF9' : '\xFB');
        }
    return s;
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        oldCwd = buf;
        dir = testsupport::makeTempDir("overlay");
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        // Room past the end of the frame to catch writes outside it.
        frame.assign(W * H + 64, kBackdrop);
        E.frameBuffer = frame.data();
        E.xres = W;
        E.yres = H;
        E.bpp = 15;
    }
    void TearDown() override
    {
        pyx_freeFont();
        S = nullptr;
        E.frameBuffer = nullptr;
        ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void installFont()
    {
        ASSERT_EQ(::mkdir("pyxdata", 0755), 0);
        testsupport::writeFile("pyxdata/font4x7.raw", fontFile());
        pyx_loadFont();
        ASSERT_EQ(E.overlayEnabled, 1);
    }
    // The character in text cell (column, row): '#' for a cell that is not a
    // clean glyph, '.' for an untouched cell.
    char cellAt(int column, int row) const
    {
        const int x0 = column * 5, y0 = row * 7;
        bool untouched = true;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                untouched = untouched && frame[(y0 + y) * W + x0 + x] == kBackdrop;
        if (untouched)
            return '.';
        for (unsigned code = 32; code < 128; ++code) {
            bool same = true;
            for (int y = 0; y < 7 && same; ++y)
                for (int x = 0; x < 5 && same; ++x)
                    same = frame[(y0 + y) * W + x0 + x] == (inkAt(code, x, y) ? 0xFFFF : 0x0000);
            if (same)
                return static_cast<char>(code);
        }
        return '#';
    }
    std::string textAt(int column, int row, int length) const
    {
        std::string s;
        for (int i = 0; i < length; ++i)
            s += cellAt(column + i, row);
        return s;
    }
    std::string oldCwd, dir;
    std::vector<Pixel15> frame;
};

TEST(FormatNumber, DigitsInAnyBase)
{
    struct Case {
        int value, base;
        const char* text;
    };
    const Case cases[] = {
        {15, 15, "10"}, {14, 15, "e"},     {20, 15, "15"}, {30, 15, "20"}, {0, 15, "0"},
        {224, 15, "ee"}, {120, 10, "120"}, {-42, 10, "-42"}, {0, 10, "0"}, {35, 36, "z"},
    };
    for (const Case& c : cases) {
        char buf[40];
        EXPECT_STREQ(pyx_formatNumber(c.value, buf, c.base), c.text) << c.value << " base " << c.base;
    }
}

TEST_F(OverlayTest, TextCellsAreOpaqueAndOnlyPrintableCodesAreDrawn)
{
    installFont();
    pyx_drawText(2, 3, "Hi! ~\x7F");
    EXPECT_EQ(textAt(0, 3, 10), "..Hi! ~\x7F..");
    EXPECT_EQ(textAt(2, 2, 6), "......");
    EXPECT_EQ(textAt(2, 4, 6), "......");

    // Codes outside 32..127 keep their cell; the next character still moves on.
    pyx_drawText(0, 10, "a\x01" "b\x80" "c");
    EXPECT_EQ(textAt(0, 10, 6), "a.b.c.");
}

TEST_F(OverlayTest, TextNeverWritesOutsideTheFrame)
{
    installFont();
    pyx_drawText(61, 0, "abcdef");   // cells 64 and on are past the right edge
    pyx_drawText(0, 34, "low");      // row 34 would end at pixel row 244
    pyx_drawText(-2, 5, "xyzw");     // the first two cells are left of the frame
    pyx_drawText(0, 33, "last row");
    EXPECT_EQ(textAt(60, 0, 4), ".abc");
    EXPECT_EQ(textAt(0, 5, 4), "zw..");
    EXPECT_EQ(textAt(0, 33, 8), "last row");
    // Nothing wrapped onto the next row and nothing past the end of the frame.
    EXPECT_EQ(textAt(0, 1, 4), "....");
    EXPECT_EQ(textAt(0, 4, 64), std::string(64, '.'));
    for (int i = W * H; i < W * H + 64; ++i)
        ASSERT_EQ(frame[i], kBackdrop);
}

TEST_F(OverlayTest, OverlayShowsTheEngineFiguresAndResetsVbl)
{
    installFont();
    SceneState scene{};
    scene.nbrrender = 12;
    S = &scene;
    E.currentFrame = 345;
    E.vblCount = 3;
    E.memCount = 123456;
    E.tickCount = 120 * 70 + 69;  // two minutes
    E.musicPattern = 30;
    E.musicPosition = 20;
    E.musicRow = 63;
    pyx_drawOverlay();

    const std::string head = "PYX Engine --- Version 0.1    xres:320 yres:240 15bpp";
    EXPECT_EQ(textAt(0, 0, 54), head + ".");
    EXPECT_EQ(textAt(0, 1, 18), "current frame 345.");
    EXPECT_EQ(textAt(0, 2, 15), "faces 12 vbl 3.");
    EXPECT_EQ(textAt(0, 3, 12), "mem 123456 .");
    EXPECT_EQ(E.vblCount, 0);
    EXPECT_EQ(textAt(0, 24, 22), "time in secs    ..120.");
    EXPECT_EQ(textAt(0, 25, 14), "pattern  ..20.");
    EXPECT_EQ(textAt(0, 26, 14), "position ..15.");
    EXPECT_EQ(textAt(0, 27, 14), "row      ..63.");
    EXPECT_EQ(textAt(0, 4, 64), std::string(64, '.'));

    // No current scene: no faces. Position 15 reads "10", 14 reads "e".
    S = nullptr;
    E.vblCount = 1;
    E.musicPosition = 15;
    E.musicPattern = 14;
    std::fill(frame.begin(), frame.end(), kBackdrop);
    pyx_drawOverlay();
    EXPECT_EQ(textAt(0, 2, 14), "faces 0 vbl 1.");
    EXPECT_EQ(textAt(11, 26, 3), "10.");
    EXPECT_EQ(textAt(11, 25, 3), "e..");
}

TEST_F(OverlayTest, NoOverlayWithoutTheFontOrOnThe3dfxDevice)
{
    pyx_loadFont();  // no pyxdata folder here
    EXPECT_EQ(E.overlayEnabled, 0);
    E.vblCount = 5;
    pyx_drawOverlay();
    pyx_drawText(0, 0, "x");
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kBackdrop), static_cast<long>(frame.size()));
    EXPECT_EQ(E.vblCount, 5);

    installFont();
    E.renderDevice = 1;
    pyx_drawOverlay();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kBackdrop), static_cast<long>(frame.size()));

    // Freed: off again.
    E.renderDevice = 0;
    pyx_freeFont();
    EXPECT_EQ(E.overlayEnabled, 0);
    pyx_drawOverlay();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kBackdrop), static_cast<long>(frame.size()));
}
}  // namespace
