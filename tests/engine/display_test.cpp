// Video mode fields, viewport clear, background colour and screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "display/display.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Each test runs in its own temporary directory, so screenshot files land there, with engine state
// reset, headless video and a 320 x 240 mode. TearDown releases F12 so a key left held cannot
// press itself in later tests, then returns to the starting directory.
struct Display : ::testing::Test {
    std::string oldDir;
    void SetUp() override
    {
        char buf[4096];
        oldDir = ::getcwd(buf, sizeof buf);
        // The change of directory comes before any mode or present call, because shots are written
        // by name into the current directory.
        ASSERT_EQ(::chdir(testsupport::makeTempDir("display").c_str()), 0);
        pyx_resetEngineState();
        plat_setHeadless(true);
        pyx_setVideoMode(320, 240, 15);
    }
    void TearDown() override
    {
        keyState[KEY_F12] = 0;
        ASSERT_EQ(::chdir(oldDir.c_str()), 0);
    }
};

TEST_F(Display, VideoModeSetsSizeViewportAndBlackBuffer)
{
    // A nonzero left edge set first shows that a new video mode rebuilds the viewport rather than
    // keeping the old value.
    E.viewXMin = 5;
    pyx_setVideoMode(320, 240, 16);
    EXPECT_EQ(E.xres, 320);
    EXPECT_EQ(E.yres, 240);
    EXPECT_EQ(E.bpp, 16);
    // The viewport spans the whole mode, and the centre is its midpoint: 320 * 0.5 = 160 and 240 *
    // 0.5 = 120.
    EXPECT_EQ(E.viewXMin, 0.0f);
    EXPECT_EQ(E.viewXMax, 320.0f);
    EXPECT_EQ(E.viewYMax, 240.0f);
    EXPECT_EQ(E.centerX, 160.0f);
    EXPECT_EQ(E.centerY, 120.0f);
    for (int i = 0; i < 320 * 240; ++i)
        ASSERT_EQ(E.frameBuffer[i], 0);
}

TEST_F(Display, ClearTouchesOnlyTheViewport)
{
    for (int i = 0; i < 320 * 240; ++i)
        E.frameBuffer[i] = 0x1234;
    // Each 0..255 channel is cut to 5 bits by dropping the fraction: 255.9 / 8 gives 31, 8.0 gives
    // 1 and 7.9 gives 0. Red lands at bit 10 and green at bit 5.
    pyx_setBackgroundColor(255.9f, 8.0f, 7.9f);
    EXPECT_EQ(E.clearColor, (31 << 10) | (1 << 5) | 0);
    E.viewXMin = 10.7f;
    E.viewXMax = 20.2f;
    E.viewYMin = 3.0f;
    E.viewYMax = 5.0f;
    // The centre follows the fractional viewport: x = 10.7 + 9.5 * 0.5 = 15.45 and y = 3 + 2 * 0.5
    // = 4.
    pyx_updateCenter();
    EXPECT_FLOAT_EQ(E.centerX, 10.7f + (20.2f - 10.7f) * 0.5f);
    EXPECT_EQ(E.centerY, 4.0f);
    // Going by the check below, an edge of 10.7 starts the clear at column 10, and 20.2 stops it
    // before column 20. Rows 3 and 4 are filled, and every other pixel keeps 0x1234.
    pyx_clearFrame();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 3 && y < 5;
            ASSERT_EQ(E.frameBuffer[y * 320 + x], inside ? E.clearColor : 0x1234) << x << "," << y;
        }
}

TEST_F(Display, F12WritesOneRawShotPerPresentedFrame)
{
    // The counter is read first and not assumed to be zero, because shot numbers carry over from
    // earlier presents in the same process.
    const int first = pyx_screenshotCounter();
    for (int i = 0; i < 320 * 240; ++i)
        E.frameBuffer[i] = static_cast<Pixel15>(i * 7 & 0x7FFF);
    // While F12 is held, each present writes one shot. The third present comes after the release
    // and writes none.
    keyState[KEY_F12] = 1;
    pyx_present();
    // Only the first pixel changes between the two shots, so the two files differ in their first
    // three bytes alone.
    E.frameBuffer[0] = 0x7FFF;
    pyx_present();
    keyState[KEY_F12] = 0;
    pyx_present();
    EXPECT_EQ(pyx_screenshotCounter(), first + 2);

    const std::string a = testsupport::readFile("shot" + std::to_string(first) + ".raw");
    const std::string b = testsupport::readFile("shot" + std::to_string(first + 1) + ".raw");
    // 320 * 240 pixels at three bytes each makes 230400 bytes, so the raw file carries no header.
    ASSERT_EQ(a.size(), 230400u);
    ASSERT_EQ(b.size(), 230400u);
    for (int i = 0; i < 320 * 240; ++i) {
        const Pixel15 p = static_cast<Pixel15>(i * 7 & 0x7FFF);
        // Each 5-bit channel is shifted left by 3 into a byte, red first. For example, 31 becomes
        // 248.
        ASSERT_EQ(static_cast<unsigned char>(a[i * 3 + 0]), ((p >> 10) & 31) << 3);
        ASSERT_EQ(static_cast<unsigned char>(a[i * 3 + 1]), ((p >> 5) & 31) << 3);
        ASSERT_EQ(static_cast<unsigned char>(a[i * 3 + 2]), (p & 31) << 3);
    }
    // A pixel of 0x7FFF gives 31 << 3 = 0xF8 in all three channels.
    EXPECT_EQ(b.substr(0, 3), std::string("\xF8\xF8\xF8", 3));
    EXPECT_EQ(b.substr(3), a.substr(3));
}

TEST_F(Display, UnwritableShotIsSkippedSilently)
{
    // A separate directory keeps the blocking folder away from shots written by the other tests.
    const std::string dir = testsupport::makeTempDir("ro");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const int n = pyx_screenshotCounter();
    // A directory in the way of the file name: the shot cannot be created.
    ASSERT_EQ(::mkdir(("shot" + std::to_string(n) + ".raw").c_str(), 0755), 0);
    // The failed open is skipped without a fatal stop, yet the counter still moves on by one, so
    // the next shot takes the next number.
    pyx_screenshot();
    EXPECT_EQ(pyx_screenshotCounter(), n + 1);
}

}  // namespace

namespace {

TEST(Present16, RedAndGreenMoveUpOneBitAndBlueStays)
{
    // 0x0421 (1, 1, 1) becomes 0x0841. Red and green each move up one bit, green's low bit stays
    // zero, blue is unchanged, and the unused top bit of 0x8000 is dropped.
    const Pixel15 in[] = {0x0000, 0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0421, 0x8000};
    const Pixel15 want[] = {0x0000, 0xFFDF, 0xF800, 0x07C0, 0x001F, 0x0841, 0x0000};
    Pixel15 out[7];
    pyx_convert565(in, out, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
}

}  // namespace
