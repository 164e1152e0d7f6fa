// The picture parts' runs, headless, against small modules written for the
// test: how long each loop lasts and what its last frame shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/parts.h"
#include "display/post_effects.h"
#include "display/display.h"
#include "engine/clock.h"
#include "engine/fades.h"
#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "engine/player.h"
#include "engine/state.h"
#include "formats/xm_writer.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

constexpr int W = 320, H = 240;

// A silent module: `orders` patterns of `rows` rows, one row per 70 Hz tick
// (speed 1 at 175 BPM), looping to its first order.
std::string silentModule(int orders, int rows)
{
    xm::Module m;
    m.channels = 1;
    m.speed = 1;
    m.bpm = 175;
    m.patterns.push_back(xm::Pattern(rows, 1));
    m.orders.assign(static_cast<std::size_t>(orders), 0);
    return xm::writeXm(m);
}

// The picture a test hands a part in place of its file: a gradient.
std::vector<Pixel15> picture(int pixels, int seed)
{
    std::vector<Pixel15> p(static_cast<std::size_t>(pixels));
    for (int i = 0; i < pixels; ++i)
        p[i] = static_cast<Pixel15>((static_cast<unsigned>(i) * 2654435761u + seed) >> 16 & 0x7FFF);
    return p;
}

Pixel15* heapCopy(const std::vector<Pixel15>& p)
{
    auto* out = static_cast<Pixel15*>(std::malloc(p.size() * sizeof(Pixel15)));
    std::memcpy(out, p.data(), p.size() * sizeof(Pixel15));
    return out;
}

std::vector<Pixel15> firstFrame;
void keepFirstFrame()
{
    if (firstFrame.empty())
        firstFrame.assign(E.frameBuffer, E.frameBuffer + W * H);
}

class Runs : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        testsupport::resetHeadlessEngine(W, H);
        dir = testsupport::makeTempDir("runs");
        firstFrame.clear();
    }
    void TearDown() override { testsupport::releaseHeadlessEngine(); }

    void play(int orders, int rows)
    {
        const std::string path = dir + "/song.xm";
        testsupport::writeFile(path, silentModule(orders, rows));
        pyx_loadModule(path.c_str());
        pyx_playModule();
        pyx_pollMusic();
    }

    std::vector<Pixel15> frame() const { return {E.frameBuffer, E.frameBuffer + W * H}; }
};

TEST_F(Runs, SerialFadesInFromBlackThenHoldsUntilPositionFourteen)
{
    const auto serial = picture(W * H, 1);
    serialPicture = heapCopy(serial);
    play(20, 16);
    E.tickHook = keepFirstFrame;

    const long start = pyx_ticksSinceStart();
    runSerialFadeIn();
    const long fadeTicks = pyx_ticksSinceStart() - start;
    // 32 steps of 4 ticks, the first at the next multiple of 4.
    EXPECT_GE(fadeTicks, 125);
    EXPECT_LE(fadeTicks, 128);
    ASSERT_FALSE(firstFrame.empty());
    EXPECT_EQ(firstFrame, std::vector<Pixel15>(W * H, 0)) << "the fade-in starts black";
    EXPECT_EQ(frame(), serial);
    EXPECT_EQ(fadeChannel[FADE_FROM_BLACK].active, 0);

    runSerial();
    EXPECT_GE(E.musicPosition, 14);
    EXPECT_GE(pyx_ticksSinceStart() - start, 14 * 16);
    EXPECT_LE(pyx_ticksSinceStart() - start, 14 * 16 + 3);
    EXPECT_EQ(serialPicture, nullptr) << "the second run frees the picture";
}

TEST_F(Runs, SerialRunShowsNothingOncePositionFourteenHasPassed)
{
    serialPicture = heapCopy(picture(W * H, 2));
    play(20, 1);
    while (E.musicPosition < 15) {
        pyx_present();
        pyx_pollMusic();
    }
    const long before = pyx_ticksSinceStart();
    runSerial();
    EXPECT_EQ(pyx_ticksSinceStart(), before);
    EXPECT_EQ(serialPicture, nullptr);
}

TEST_F(Runs, MixedPictureIsLetterboxedUntilPositionThirtyFive)
{
    const auto mixi = picture(W * 200, 3);
    mixiPicture = heapCopy(mixi);
    play(40, 8);
    runMixi();
    EXPECT_EQ(E.musicPosition, 35);
    // The fade from white (period 5) is long over: the picture as it is.
    const auto shown = frame();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pixel15 expected = y >= 10 && y < 210 ? mixi[(y - 10) * W + x] : 0;
            ASSERT_EQ(shown[y * W + x], expected) << x << "," << y;
        }
    freeMixi();
    EXPECT_EQ(mixiPicture, nullptr);
}

TEST_F(Runs, EndScrollerOutlastsTheLoopingModuleUntilEscape)
{
    endScrollPicture = heapCopy(std::vector<Pixel15>(kEndScrollRows * W, 0));
    image03Picture = heapCopy(std::vector<Pixel15>(W * 200, 0x7C00));
    play(2, 4);  // eight ticks, then the song loops
    ASSERT_TRUE(pyx_parseKeyScript("ESC@400"));
    endScroll = 0;
    const long start = pyx_ticksSinceStart();
    runEndScroll();
    const long ticks = pyx_ticksSinceStart() - start;
    EXPECT_GE(start + ticks, 400);
    EXPECT_LE(start + ticks, 401);
    EXPECT_EQ(endScroll, ticks % 3452) << "the hook advances the scroll once a tick";
    EXPECT_EQ(E.tickHook, endScrollTick);
    // The picture's rows stay red through the lighten; below it only noise,
    // which is grey.
    const auto shown = frame();
    for (int i = 0; i < W * 200; ++i)
        ASSERT_EQ(shown[i] >> 10 & 31, 31) << i;
    for (int i = W * 200; i < W * H; ++i) {
        const int red = shown[i] >> 10 & 31, green = shown[i] >> 5 & 31, blue = shown[i] & 31;
        ASSERT_TRUE(red == green && green == blue) << i;
    }
    freeEndScroll();
    EXPECT_EQ(endScrollPicture, nullptr);
    EXPECT_EQ(image03Picture, nullptr);
    endScroll = 0;
}

}  // namespace
