// post_effects_test.cpp: darken/lighten tables, saturating add, blit, fades
// on the tick, and the noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/post_effects.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/fades.h"
#include "engine/random.h"
#include "engine/state.h"

namespace {
int red(Pixel15 p) { return (p >> 10) & 31; }
int green(Pixel15 p) { return (p >> 5) & 31; }
int blue(Pixel15 p) { return p & 31; }
Pixel15 rgb(int r, int g, int b) { return static_cast<Pixel15>((r << 10) | (g << 5) | b); }

// The exact integer forms, with the single-precision exceptions.
int expectedDarken(int v, int k)
{
    if (v == 31 && k == 29)
        return 28;
    return v * k / 31;
}
int expectedLighten(int v, int k)
{
    if (v == 0 && k == 29)
        return 28;
    return v + (31 - v) * k / 31;
}

// Reference saturating add, one pixel, one channel at a time.
Pixel15 addOne(Pixel15 a, Pixel15 b)
{
    return rgb(std::min(31, red(a) + red(b)), std::min(31, green(a) + green(b)), std::min(31, blue(a) + blue(b)));
}

// A 320 x 240 frame installed as frameBuffer, post-effects initialised on it.
class PostEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        E.xres = 320;
        E.yres = 240;
        frame.assign(320 * 240, 0);
        E.frameBuffer = frame.data();
        for (auto& ch : fadeChannel)
            ch = FadeChannel{0, 1, 31};
        pyx_initPostEffects();
    }
    void TearDown() override
    {
        for (auto& ch : fadeChannel)
            ch.active = 0;
        fadesEnabled = 0;
        E.frameBuffer = nullptr;
    }
    // Every colour at least once, in a fixed order.
    void fillPicture()
    {
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<Pixel15>((i * 7919u) & 0x7FFF);
    }
    std::vector<Pixel15> frame;
};

TEST_F(PostEffectsTest, DarkenAndLightenFollowTheSinglePrecisionTables)
{
    EXPECT_EQ(pyx_darkenValue(31, 29), 28);
    EXPECT_EQ(pyx_lightenValue(0, 29), 28);
    EXPECT_EQ(pyx_darkenValue(31, 16), 16);
    EXPECT_EQ(pyx_lightenValue(0, 16), 16);
    // Every pixel value (bit 15 included) through every level, as one long
    // run starting off word alignment, so the wide path and its tail both run.
    std::vector<Pixel15> all(65536 + 1);
    for (int k = 0; k < 32; ++k) {
        for (int op = 0; op < 2; ++op) {
            for (unsigned i = 0; i < 65536; ++i)
                all[i + 1] = static_cast<Pixel15>(i * 7919u);
            if (op == 0)
                pyx_darken(all.data() + 1, 65536, k);
            else
                pyx_lighten(all.data() + 1, 65536, k);
            auto f = op == 0 ? expectedDarken : expectedLighten;
            for (unsigned i = 0; i < 65536; ++i) {
                const auto in = static_cast<Pixel15>(i * 7919u);
                const Pixel15 want = rgb(f(red(in), k), f(green(in), k), f(blue(in), k));
                ASSERT_EQ(all[i + 1], want) << (op ? "lighten " : "darken ") << std::hex << in << std::dec
                                            << " level " << k;
            }
        }
    }
}

TEST_F(PostEffectsTest, AddSaturateStopsEachChannelAt31Alone)
{
    struct Case {
        Pixel15 dst, src, sum;
    };
    const Case cases[] = {
        {0x0421, 0x0421, 0x0842},  // 1,1,1 + 1,1,1
        {0x4210, 0x4210, 0x7FFF},  // 16s saturate in every channel
        {0x7C00, 0x7C00, 0x7C00},  // red stays red
        {0x03E0, 0x0020, 0x03E0},  // green 31 + 1: no spill into red
        {0x001F, 0x0001, 0x001F},  // blue 31 + 1: no spill into green
        {0xFFFF, 0xFFFF, 0x7FFF},  // overlay white: bit 15 cleared
        {0x8000, 0x0000, 0x0000},
        {0x1234, 0x0000, 0x1234},
    };
    // Each case at every position of runs of 1 to 9 pixels, so the 64-bit,
    // 32-bit and single-pixel paths all meet it.
    for (const Case& c : cases) {
        for (int count = 1; count <= 9; ++count) {
            for (int at = 0; at < count; ++at) {
                std::vector<Pixel15> d(count, 0x0000), s(count, 0x0000);
                d[at] = c.dst;
                s[at] = c.src;
                addSaturate(d.data(), s.data(), count);
                EXPECT_EQ(d[at], c.sum) << std::hex << c.dst << "+" << c.src << " count " << count << " at " << at;
            }
        }
    }
}

TEST_F(PostEffectsTest, AddSaturateMatchesPerPixelSumsOnAnyRunAndTouchesNothingElse)
{
    constexpr int size = 300;
    std::vector<Pixel15> a(size), b(size);
    pyx_srand(42);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<Pixel15>(pyx_rand());
        b[i] = static_cast<Pixel15>(pyx_rand());
    }
    // Odd offsets give runs that are not word-aligned.
    const int counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 21, 31, 32, 33, 63, 64, 65, 130, 257};
    for (int offset = 0; offset < 4; ++offset) {
        for (int count : counts) {
            std::vector<Pixel15> d = a;
            addSaturate(d.data() + offset, b.data() + 7, count);
            for (int i = 0; i < size; ++i) {
                const bool inside = i >= offset && i < offset + count;
                const Pixel15 want = inside ? addOne(a[i], b[i - offset + 7]) : a[i];
                ASSERT_EQ(d[i], want) << "offset " << offset << " count " << count << " pixel " << i;
            }
        }
    }
    // A run added onto itself doubles it.
    std::vector<Pixel15> d = a;
    addSaturate(d.data(), d.data(), size);
    for (int i = 0; i < size; ++i)
        EXPECT_EQ(d[i], addOne(a[i], a[i]));
}

TEST_F(PostEffectsTest, AddBlitRectAddsOnlyTheRectangle)
{
    constexpr int dw = 9, dh = 6, sw = 5, sh = 4;
    std::vector<Pixel15> dst(dw * dh, rgb(20, 3, 30)), src(sw * sh);
    for (int i = 0; i < sw * sh; ++i)
        src[i] = rgb(i, 1, i % 3);
    // A 3 x 2 piece of the source from (1, 2) onto the destination at (4, 3).
    pyx_addBlitRect(dst.data(), src.data(), dw, dh, sw, sh, 4, 3, 1, 2, 3, 2);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            const bool inside = x >= 4 && x < 7 && y >= 3 && y < 5;
            const Pixel15 want =
                inside ? addOne(rgb(20, 3, 30), src[(y - 3 + 2) * sw + (x - 4 + 1)]) : rgb(20, 3, 30);
            EXPECT_EQ(dst[y * dw + x], want) << x << "," << y;
        }
    }
}

TEST_F(PostEffectsTest, EachFadeRunsThirtyTwoStepsFromItsFirstToItsLastFrame)
{
    struct Case {
        const char* name;
        void (*start)(int);
        int channel;
        int first;  // 0 unchanged, 1 white, 2 black
        int last;
    };
    enum { SAME, WHITE, BLACK };
    const Case cases[] = {
        {"to white", pyx_startFadeToWhite, FADE_TO_WHITE, SAME, WHITE},
        {"from white", pyx_startFadeFromWhite, FADE_FROM_WHITE, WHITE, SAME},
        {"from black", pyx_startFadeFromBlack, FADE_FROM_BLACK, BLACK, SAME},
        {"to black", pyx_startFadeToBlack, FADE_TO_BLACK, SAME, BLACK},
    };
    fillPicture();
    const std::vector<Pixel15> picture = frame;
    auto check = [&](int expect, const char* when) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const Pixel15 want = expect == WHITE ? 0x7FFF : expect == BLACK ? 0x0000 : picture[i];
            ASSERT_EQ(frame[i], want) << when << " pixel " << i;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E.tickCount = 0;
        c.start(4);
        frame = picture;
        pyx_applyFades();
        check(c.first, "first frame");

        for (int t = 0; t < 127; ++t)
            pyx_tick();
        EXPECT_EQ(fadeChannel[c.channel].active, 1);
        EXPECT_EQ(fadeChannel[c.channel].level, 0);
        frame = picture;
        pyx_applyFades();
        check(c.last, "last step");

        pyx_tick();  // tick 128: 32 steps of 4 ticks
        EXPECT_EQ(fadeChannel[c.channel].active, 0);
        frame = picture;
        pyx_applyFades();
        check(SAME, "after the fade");
    }
}

TEST_F(PostEffectsTest, FadeStepsOnMultiplesOfThePeriodAndRestarts)
{
    E.tickCount = 5;
    pyx_startFadeToBlack(4);
    pyx_tick();
    pyx_tick();
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].level, 31);
    pyx_tick();  // tickCount 8: the first step, three ticks after the start
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].level, 30);
    pyx_startFadeToBlack(2);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].level, 31);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].period, 2);

    // Without the post-effects the tick leaves the channels alone.
    fadesEnabled = 0;
    for (int t = 0; t < 8; ++t)
        pyx_tick();
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].level, 31);

    // A period below one tick steps on every tick rather than never.
    fadesEnabled = 1;
    pyx_startFadeToWhite(0);
    pyx_tick();
    pyx_tick();
    EXPECT_EQ(fadeChannel[FADE_TO_WHITE].level, 29);
}

TEST_F(PostEffectsTest, ActiveChannelsApplyInChannelOrder)
{
    fillPicture();
    std::vector<Pixel15> want = frame;
    fadeChannel[FADE_TO_WHITE] = FadeChannel{1, 1, 20};    // lighten 11
    fadeChannel[FADE_FROM_BLACK] = FadeChannel{1, 1, 10};  // darken 21
    fadeChannel[FADE_TO_BLACK] = FadeChannel{1, 1, 17};    // darken 17
    pyx_lighten(want.data(), static_cast<int>(want.size()), 11);
    pyx_darken(want.data(), static_cast<int>(want.size()), 21);
    pyx_darken(want.data(), static_cast<int>(want.size()), 17);
    pyx_applyFades();
    EXPECT_EQ(frame, want);

    // The 3dfx device without a back buffer: nothing to fade.
    E.renderDevice = 1;
    Pixel15* saved = E.frameBuffer;
    E.frameBuffer = nullptr;
    pyx_applyFades();
    E.frameBuffer = saved;
}

TEST_F(PostEffectsTest, NoiseOnEveryPixelIsAGreyHazeAddedToTheTarget)
{
    std::fill(frame.begin(), frame.end(), rgb(31, 0, 0));
    pyx_addNoise(1, 1);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Every byte is at least 128: a full window sums to 1024 or more
        // (16), and even the ends of the line hold four of them (8).
        ASSERT_EQ(red(frame[i]), 31) << i;
        ASSERT_EQ(green(frame[i]), blue(frame[i])) << i;
        ASSERT_GE(blue(frame[i]), (i >= 4 && i + 4 < frame.size()) ? 16 : 8) << i;
    }
}

TEST_F(PostEffectsTest, NoiseIsBlurredAlongTheBufferAsOneLine)
{
    // Sparse streaks; the reference redraws the same numbers in the same
    // order and sums each 8-byte window directly.
    pyx_srand(1234);
    pyx_addNoise(3, 5);
    pyx_srand(1234);
    std::vector<int> bytes(320 * 240, 0);
    for (int y = 0; y < 240; ++y) {
        if (pyx_rand() % 3 != 0)
            continue;
        for (int x = 0; x < 320; ++x)
            if (pyx_rand() % 5 == 0)
                bytes[y * 320 + x] = (pyx_rand() % 255) / 2 + 128;
    }
    int rowsWithNoise = 0;
    for (int i = 0; i < 320 * 240; ++i) {
        int sum = 0;
        for (int j = i - 4; j <= i + 3; ++j)
            if (j >= 0 && j < 320 * 240)
                sum += bytes[j];
        const int v = sum >> 6;
        ASSERT_EQ(frame[i], rgb(v, v, v)) << i;
        if (i % 320 == 0 && bytes[i + 100] != 0)
            ++rowsWithNoise;
    }
    EXPECT_GT(rowsWithNoise, 0);
}

TEST_F(PostEffectsTest, NoiseGoesToTheFrameRecordedAtInit)
{
    std::vector<Pixel15> other(320 * 240, 0);
    E.frameBuffer = other.data();
    pyx_addNoise(1, 1);
    EXPECT_EQ(std::count(other.begin(), other.end(), 0), static_cast<long>(other.size()));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 0);
}
TEST_F(PostEffectsTest, NoiseBuffersThatCannotBeAllocatedAreFatal)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on impossible allocations";
#else
    pyx_setFatalThrows(true);
    E.xres = E.yres = 1 << 30;  // 2^60 pixels
    try {
        pyx_initPostEffects();
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), ".PYX. - Error Handler -\nmalloc failure - noisbufer in init a la con\nEngine stopped...\n");
    }
#endif
}
}  // namespace
