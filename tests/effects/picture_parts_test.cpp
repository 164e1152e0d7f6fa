// Runs of the picture parts (intro pictures, logo cross-fade, intro part 4)
// from their start to their end condition on generated pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/post_effects.h"
#include "effects/harness.h"
#include "effects/parts.h"
#include "engine/keyboard.h"
#include "engine/state.h"

using harness::rgb;

namespace {

int red(Pixel15 p) { return (p >> 10) & 31; }
int green(Pixel15 p) { return (p >> 5) & 31; }
int blue(Pixel15 p) { return p & 31; }

// Text lines: bright bars 8 rows high every 32 rows, in the left half only.
Pixel15 textPixel(int x, int y) { return (y % 32 < 8 && x < 160 && (x / 8 + y / 32) % 3 != 0) ? rgb(20, 20, 12) : 0; }

void writeIntroData()
{
    harness::writePicture15("datas/pic001.gpk", 320, 240, [](int x, int y) { return rgb(0, y / 16, 12 + x / 40); });
    harness::writePicture15("datas/introcss.gpk", 320, 240, [](int x, int y) { return rgb(0, 10 + y / 24, x / 32); });
    harness::writePicture15("datas/crame.gpk", 320, 240, [](int x, int y) { return rgb(14 + x / 32, y / 24, 0); });
    harness::writePicture15("datas/phrase1.gpk", 320, 240,
                            [](int x, int y) { return (y / 10) % 2 && x > 40 && x < 280 ? rgb(31, 31, 31) : 0; });
    harness::writePicture15("datas/introtxt.gpk", 320, 2400, textPixel);
    harness::writePicture15("datas/css.gpk", 160, 120, [](int x, int y) { return rgb(x / 5, 31 - y / 4, 16); });
}

void resetIntro()
{
    introCount = -25;
    introScroll = introStep = introBackground = introScrollStopped = introCssOn = introEnd = 0;
}

struct IntroRun : ::testing::Test {
    harness::DataDir data{"intro"};
    void SetUp() override
    {
        harness::startEngine();
        writeIntroData();
        resetIntro();
        initIntro();
    }
};

TEST_F(IntroRun, PlaysItsTicksThroughTheThreeBackgrounds)
{
    harness::setMusic(harness::steadySong(6, 64));  // row 10 at tick 60, row 13 at 78, row 22 at 132
    std::vector<int> phraseFrames, cutOutFrames, wrongBackground;
    // The backgrounds at (300, 120), where neither text nor cut-outs fall.
    const Pixel15 backgrounds[3] = {rgb(0, 7, 12 + 7), rgb(0, 15, 9), rgb(23, 5, 0)};
    harness::onFrame([&](long f, const Pixel15* p) {
        // The phrase's white bars (grey under the fade from black) show only
        // while row 10 plays; elsewhere this pixel is the blue background.
        const Pixel15 q = p[40 * 320 + 160];
        if (red(q) > 0 && red(q) == green(q) && green(q) == blue(q))
            phraseFrames.push_back(static_cast<int>(f));
        // Once the pulse darkens the frame (row 22 on), frame f is drawn with
        // introCount f - 25: background 0 before 980, 2 before 1330, then 1.
        if (f >= 140) {
            const int count = static_cast<int>(f) - 25;
            const int k = count < 980 ? 0 : (count < 1330 ? 2 : 1);
            Pixel15 expected = backgrounds[k];
            pyx_darken(&expected, 1, static_cast<int>(15.0f * std::sin(count * 3.14159265359f * (1.0f / 180.0f)) + 16.0f));
            if (p[120 * 320 + 300] != expected)
                wrongBackground.push_back(static_cast<int>(f));
        }
        // A cut-out of the small picture covers (22..24, 148..149) + (0..59, 0..15).
        if (f > 1400 && f < 1410 && red(p[155 * 320 + 60]) > 0)
            cutOutFrames.push_back(static_cast<int>(f));
        if (f == 62 || f == 400 || f == 1100 || f == 1500)
            harness::writePng(harness::frameDir() + "/intro-" + std::to_string(f) + ".png", p, 320, 240);
    });
    runIntro();
    EXPECT_FALSE(harness::ranAway());
    EXPECT_EQ(introEnd, 1);
    EXPECT_EQ(introCount, 1680);
    EXPECT_EQ(harness::framesPresented(), 1705);
    ASSERT_FALSE(phraseFrames.empty());
    EXPECT_GE(phraseFrames.front(), 60);
    EXPECT_LE(phraseFrames.back(), 66);
    EXPECT_TRUE(wrongBackground.empty()) << wrongBackground.size() << " frames, first " << wrongBackground.front();
    EXPECT_EQ(cutOutFrames.size(), 9u);
    // The text scrolled up a line every second tick from row 13 (tick 78) to
    // tick 980 and back down for the remaining 350 ticks.
    EXPECT_NEAR(introScroll / 320, (1005 - 79) / 2 - 350, 2);
}

TEST_F(IntroRun, ScrollBeforeTheTextStaysOnItsFirstScreen)
{
    // Row 13 of position 0 never comes: the text never scrolls up, and after
    // tick 980 the backward scroll would read before the text's first row.
    harness::setMusic([](long, int& position, int& row) {
        position = 0;
        row = 30;
    });
    std::vector<Pixel15> at1100;
    harness::onFrame([&](long f, const Pixel15* p) {
        if (f == 1100)
            at1100.assign(p, p + 320 * 240);
    });
    runIntro();
    EXPECT_LT(introScroll, 0);
    ASSERT_EQ(at1100.size(), 320u * 240u);
    // What is drawn is crame plus the text's first screenful, darkened by the pulse.
    std::vector<Pixel15> expected(320 * 240), text(320 * 240);
    for (int i = 0; i < 320 * 240; ++i) {
        expected[i] = rgb(14 + (i % 320) / 32, (i / 320) / 24, 0);
        text[i] = textPixel(i % 320, i / 320);
    }
    addSaturate(expected.data(), text.data(), 320 * 240);
    const int count = 1100 - 25;  // introCount while frame 1100 was drawn
    pyx_darken(expected.data(), 320 * 240, static_cast<int>(15.0f * std::sin(count * 3.14159265359f * (1.0f / 180.0f)) + 16.0f));
    EXPECT_EQ(at1100, expected);
}

TEST_F(IntroRun, EscapeEndsTheRunAndStillFreesThePictures)
{
    keyState[KEY_ESC] = 1;
    runIntro();
    EXPECT_EQ(harness::framesPresented(), 0);
    keyState[KEY_ESC] = 0;
    initIntro();  // the pictures were freed: loading again leaks nothing
    runIntro();
    EXPECT_EQ(introEnd, 1);
}

void writeLogoData()
{
    harness::writePicture8(
        "datas/logomask.gpk", 320, 240, [](int i, int& r, int& g, int& b) { r = g = b = i; },
        [](int x, int) { return x < 100 ? 255 : (x < 200 ? 128 : 0); });
    harness::writePicture15("datas/logoc4.gpk", 320, 240, [](int x, int y) { return rgb(x / 10, y / 8, 8); });
    harness::writePicture15("datas/lucid2.gpk", 320, 240, [](int x, int y) { return rgb(31, (x + y) / 18, 4); });
    harness::writePicture15("datas/vorn6.gpk", 320, 240, [](int x, int y) { return rgb(2, 8 + y / 20, 31 - x / 12); });
}

TEST(LogoRun, TurnsTheMakersLogoIntoTheTitleInMaskOrder)
{
    harness::DataDir data("logos");
    harness::startEngine();
    writeLogoData();
    initLogos();
    // A row every 3 ticks: phase 1 until row 120 (tick 360), phase 2 until
    // row 141 (tick 423), the cross-fade until position 1 at tick 560.
    harness::setMusic([](long tick, int& position, int& row) {
        position = tick >= 560 ? 1 : 0;
        row = static_cast<int>(tick / 3);
    });
    std::vector<Pixel15> last;
    int firstLogoFrames = 0, bottomBlack = 0;
    std::vector<int> turnedLeft, turnedMiddle, turnedRight;  // frame at which each band is the title
    auto title = [](int i) {
        const Pixel32 v = pyx_toPixel32(rgb(2, 8 + (i / 320) / 20, 31 - (i % 320) / 12));
        const Pixel32 through{static_cast<std::uint8_t>(v.blue * 255 / 256), static_cast<std::uint8_t>(v.green * 255 / 256),
                              static_cast<std::uint8_t>(v.red * 255 / 256), 0};
        return pyx_fromPixel32(through);
    };
    harness::onFrame([&](long f, const Pixel15* p) {
        // Phase 1 ends after the frame that polled row 120.
        if (f <= 360) {
            ++firstLogoFrames;
            // Rows 200..239 are black under the fade from white: grey.
            const Pixel15 b = p[230 * 320 + 10];
            bottomBlack += red(b) == green(b) && green(b) == blue(b);
        }
        if (f == 60 || f == 400 || f == 440 || f == 455 || f == 470 || f == 550)
            harness::writePng(harness::frameDir() + "/logos-" + std::to_string(f) + ".png", p, 320, 240);
        last.assign(p, p + 320 * 240);
        // The title as shown under the fade from black, which is still running.
        auto isTitle = [&](int x) {
            Pixel15 t = title(100 * 320 + x);
            if (fadeChannel[FADE_FROM_BLACK].active)
                pyx_darken(&t, 1, 31 - fadeChannel[FADE_FROM_BLACK].level);
            return p[100 * 320 + x] == t;
        };
        if (f > 423) {
            if (isTitle(50) && turnedLeft.empty())
                turnedLeft.push_back(static_cast<int>(f));
            if (isTitle(150) && turnedMiddle.empty())
                turnedMiddle.push_back(static_cast<int>(f));
            if (isTitle(250) && turnedRight.empty())
                turnedRight.push_back(static_cast<int>(f));
        }
    });
    runLogos();
    EXPECT_FALSE(harness::ranAway());
    // Each loop ends on the status polled during its last frame.
    EXPECT_EQ(harness::framesPresented(), 561);
    EXPECT_EQ(firstLogoFrames, 361);
    EXPECT_EQ(bottomBlack, 361);
    // White mask first, grey later, black last; at most 44 frames in all.
    ASSERT_EQ(turnedLeft.size(), 1u);
    ASSERT_EQ(turnedMiddle.size(), 1u);
    ASSERT_EQ(turnedRight.size(), 1u);
    EXPECT_LT(turnedLeft[0], turnedMiddle[0]);
    EXPECT_LT(turnedMiddle[0], turnedRight[0]);
    EXPECT_LE(turnedRight[0] - 424, 44);
    // The last frame is the title logo through the product table: each
    // channel as loaded, times 255 / 256.
    for (int i = 0; i < 320 * 240; i += 7)
        ASSERT_EQ(last[i], title(i)) << i;
}

TEST(LogoRun, KeysSkipTheFirstTwoPhasesAndALeftPositionSkipsTheFade)
{
    harness::DataDir data("logos-keys");
    harness::startEngine();
    writeLogoData();
    initLogos();
    harness::setMusic([](long tick, int& position, int& row) {
        position = tick >= 30 ? 1 : 0;
        row = 0;
    });
    keyState[KEY_Q] = 1;
    keyState[KEY_W] = 1;
    runLogos();
    EXPECT_EQ(harness::framesPresented(), 31);  // only cross-fade frames

    harness::startEngine();
    initLogos();
    keyState[KEY_Q] = 1;
    keyState[KEY_W] = 1;
    E.musicPosition = 1;  // the song has left position 0 already
    harness::setMusic([](long, int& position, int& row) {
        position = 1;
        row = 0;
    });
    runLogos();
    EXPECT_EQ(harness::framesPresented(), 0);
}

void writeIntroPart4Data()
{
    harness::writePicture15("datas/suicide.gpk", 320, 240, [](int x, int y) { return rgb(28, x / 12, y / 10); });
    harness::writePicture15("datas/necro.gpk", 320, 240, [](int x, int y) { return rgb(y / 10, 4, 28 - x / 16); });
    harness::writePicture15("datas/cyborg.gpk", 320, 240, [](int x, int y) { return rgb(x / 12, 24, y / 12); });
}

TEST(IntroPart4Run, GoesThroughItsEightPhases)
{
    harness::DataDir data("intro4");
    harness::startEngine();
    writeIntroPart4Data();
    crossCounter = noiseStep = whiteStarted = 0;
    initIntroPart4();
    // Rows 0..39 until the fade from black is done (tick 256+), row 42 while
    // the cross-fade runs, then one row every 2 ticks from row 42; position
    // 1 after row 80, position 2 after 300 more ticks.
    long crossEnd = -1;
    bool crossing = false;  // the cross-fade has restarted the counter
    harness::setMusic([&](long tick, int& position, int& row) {
        position = 0;
        if (tick < 340) {
            row = static_cast<int>(tick / 9);
        } else if (crossEnd < 0) {
            row = 42;
            crossing = crossing || crossCounter < 255;
            if (crossing && crossCounter >= 255)
                crossEnd = tick;
        } else {
            const long r = 42 + (tick - crossEnd) / 2;
            if (r <= 80) {
                row = static_cast<int>(r);
            } else {
                position = tick - crossEnd - 78 < 300 ? 1 : 2;
                row = static_cast<int>((tick - crossEnd - 78) / 4);
            }
        }
    });
    std::vector<Pixel15> crossMiddle, necro(320 * 240);
    for (int i = 0; i < 320 * 240; ++i)
        necro[i] = rgb((i / 320) / 10, 4, 28 - (i % 320) / 16);
    long whiteFrame = -1;
    int plainSecond = 0, noisySecond = 0;
    harness::onFrame([&](long f, const Pixel15* p) {
        if (crossCounter == 128 && crossMiddle.empty())
            crossMiddle.assign(p, p + 320 * 240);
        // After the cross-fade: the second picture alone (phase 4), then
        // with noise (phases 5 to 7), then the third picture (phase 8).
        if (crossEnd >= 0 && E.musicPosition == 0) {
            int differing = 0;
            for (int i = 0; i < 320 * 240; ++i)
                differing += p[i] != necro[i];
            plainSecond += differing == 0;
            noisySecond += differing > 0;
        }
        if (f % 150 == 0 || (crossEnd >= 0 && (f - crossEnd == 4 || f - crossEnd == 15 || f - crossEnd == 30 ||
                                               f - crossEnd == 60 || f - crossEnd == 200)))
            harness::writePng(harness::frameDir() + "/intro4-" + std::to_string(f) + ".png", p, 320, 240);
        if (whiteStarted && whiteFrame < 0)
            whiteFrame = f;
    });
    runIntroPart4();
    EXPECT_FALSE(harness::ranAway());
    EXPECT_EQ(E.musicPosition, 2);
    EXPECT_GE(crossCounter, 255);
    EXPECT_EQ(whiteStarted, 1);
    EXPECT_GT(whiteFrame, 0);
    EXPECT_GE(plainSecond, 3);
    EXPECT_GE(noisySecond, 30);
    // Half way through the cross-fade the picture is a mix of both.
    ASSERT_FALSE(crossMiddle.empty());
    const Pixel15 mid = crossMiddle[100 * 320 + 100];
    EXPECT_GT(red(mid), 10);
    EXPECT_LT(red(mid), 26);
    freeIntroPart4();
}

TEST(IntroPart4Run, EscapeEndsEveryPhase)
{
    harness::DataDir data("intro4-esc");
    harness::startEngine();
    writeIntroPart4Data();
    initIntroPart4();
    harness::setMusic(harness::steadySong(2, 64));
    keyState[KEY_ESC] = 1;
    runIntroPart4();
    EXPECT_EQ(harness::framesPresented(), 0);
    freeIntroPart4();
}

}  // namespace
