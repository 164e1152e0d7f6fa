// Tests of the image-effect library: its tables and the whole-picture effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/image_fx.h"
#include "engine/fatal.h"
#include "engine/state.h"

namespace {

struct ImageFxTest : ::testing::Test {
    void SetUp() override
    {
        pyx_setFatalThrows(true);
        pyx_releaseImageEffects();
        E.xres = 320;
        E.yres = 240;
        InitializeImageEffects();
    }
    void TearDown() override { pyx_setImageFxAllocator(nullptr); }
};

TEST_F(ImageFxTest, TablesHoldTheirStatedValues)
{
    EXPECT_EQ(productTable[255 * 256 + 255], 254);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(productTable[a * 256], 0);
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(productTable[a * 256 + b], productTable[b * 256 + a]);
    }
    EXPECT_EQ(productTable[128 * 256 + 200], 100);
    EXPECT_EQ(clampTable[0], 0);
    EXPECT_EQ(clampTable[255], 255);
    EXPECT_EQ(clampTable[256], 255);
    EXPECT_EQ(clampTable[511], 255);
    for (int i = 0; i < 320 * 240; ++i)
        ASSERT_EQ(fadeState[i], 0);
    EXPECT_EQ(angleWrap[0], 0);
    EXPECT_EQ(angleWrap[359], 359 * 256);
    EXPECT_EQ(angleWrap[360], 0);
    EXPECT_EQ(angleWrap[1439], 359 * 256);
    EXPECT_EQ(twirlAmount[0], 64);
    EXPECT_EQ(twirlAmount[90], 0);
    EXPECT_EQ(twirlAmount[270], 128);
    EXPECT_EQ(twirlAmount[823], 2);  // sin(103 degrees) = 0.974
    for (int j = 824; j < 1024; ++j)
        ASSERT_EQ(twirlAmount[j], 0);
}

TEST_F(ImageFxTest, PolarTableCoversTheFrameInsideTheTwistTables)
{
    int maxDistance = 0, maxAngle = 0;
    for (int k = 0; k < 320 * 240; ++k) {
        maxDistance = std::max(maxDistance, polarTable[2 * k]);
        maxAngle = std::max(maxAngle, polarTable[2 * k + 1]);
        ASSERT_GE(polarTable[2 * k + 1], 0);
    }
    EXPECT_EQ(maxDistance, 200);  // the corner (-160, -120)
    EXPECT_EQ(polarTable[0], 200);
    EXPECT_EQ(maxAngle, 359);
    // The centre pixel (160, 120) is at distance 0; the pixel just right of
    // it is angle 0, the one below it angle 90 (clockwise on screen).
    const int centre = 120 * 320 + 160;
    EXPECT_EQ(polarTable[2 * centre], 0);
    EXPECT_EQ(polarTable[2 * (centre + 1) + 1], 0);
    EXPECT_EQ(polarTable[2 * (centre + 320) + 1], 90);
    EXPECT_EQ(polarTable[2 * (centre + 320)], 1);
    // Largest reads the twist can make.
    EXPECT_LE(823 + maxDistance, 1023);
    EXPECT_LT(maxAngle + 128, 1440);
    // Offsets: r = 0 is the centre pixel in every direction; a = 0 steps right,
    // a = 90 steps down, and a step past the left edge wraps.
    for (int a = 0; a < 360; ++a)
        ASSERT_EQ(twirlOffsets[a * 256], centre);
    EXPECT_EQ(twirlOffsets[0 * 256 + 10], centre + 10);
    EXPECT_EQ(twirlOffsets[90 * 256 + 10], centre + 3200);
    for (int i = 0; i < kTwirlOffsetsCount; ++i)
        ASSERT_TRUE(twirlOffsets[i] >= 0 && twirlOffsets[i] < 320 * 240);
}

TEST_F(ImageFxTest, TransparenceAtTheEndLevels)
{
    const Pixel32 first[2] = {{248, 8, 128, 0}, {0, 255, 16, 0}};
    const Pixel32 second[2] = {{40, 200, 0, 0}, {255, 0, 80, 0}};
    Pixel32 out[2];
    // Level 255: each channel of the first as first * 255 / 256 (248 -> 247).
    Transparence(first, second, out, 255, 2, productTable);
    EXPECT_EQ(out[0].blue, 247);
    EXPECT_EQ(out[0].green, 7);
    EXPECT_EQ(out[0].red, 127);
    EXPECT_EQ(out[1].green, 254);
    EXPECT_EQ(out[0].zero, 0);
    // Level 0: the second picture the same way.
    Transparence(first, second, out, 0, 2, productTable);
    EXPECT_EQ(out[0].blue, 39);
    EXPECT_EQ(out[0].green, 199);
    EXPECT_EQ(out[1].blue, 254);
    EXPECT_EQ(out[1].red, 79);
    // Byte 3 is written 0 whatever it held, and a copy of the product table
    // (the look-up path) agrees with the library's own table on every level.
    std::vector<std::uint8_t> copy(productTable, productTable + 65536);
    std::vector<Pixel32> a(256), b(256), viaTable(256), viaCopy(256);
    for (int i = 0; i < 256; ++i) {
        a[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7), 99};
        b[i] = {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(200), 77};
    }
    for (int level = 0; level < 256; level += 17) {
        Transparence(a.data(), b.data(), viaTable.data(), level, 256, productTable);
        Transparence(a.data(), b.data(), viaCopy.data(), level, 256, copy.data());
        ASSERT_EQ(std::memcmp(viaTable.data(), viaCopy.data(), 256 * 4), 0) << level;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(viaTable[i].zero, 0);
    }
}

TEST_F(ImageFxTest, MaskTransparenceTurnsInTwentyTwoCalls)
{
    // Pixel 0 has mask 255 (changes at once), pixel 1 mask 0 (waits 22 calls),
    // pixel 2 mask 250 (waits one call).
    const Pixel32 first[3] = {{248, 248, 248, 0}, {248, 248, 248, 0}, {248, 248, 248, 0}};
    const Pixel32 second[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    std::uint8_t mask[3] = {255, 0, 250};
    Pixel32 out[3];
    std::vector<int> seen0, seen1, seen2;
    for (int call = 0; call < 50; ++call) {
        MaskTransparence(first, second, mask, out, 3);
        seen0.push_back(fadeState[0]);
        seen1.push_back(fadeState[1]);
        seen2.push_back(fadeState[2]);
    }
    // Progress 12, 24, ..., 252, 255: at the 22nd call the pixel is the first picture.
    EXPECT_EQ(seen0[0], 12);
    EXPECT_EQ(seen0[20], 252);
    EXPECT_EQ(seen0[21], 255);
    EXPECT_EQ(seen0[49], 255);
    EXPECT_EQ(seen1[21], 0);   // 22 calls of waiting
    EXPECT_EQ(seen1[22], 12);
    EXPECT_EQ(seen1[43], 255);
    EXPECT_EQ(seen2[0], 0);
    EXPECT_EQ(seen2[1], 12);
    EXPECT_EQ(mask[1], 255);
    EXPECT_EQ(out[0].red, 247);  // 248 * 255 / 256
}

TEST_F(ImageFxTest, DisparitionSaturationBrightensToWhiteOnceTheMaskIsFull)
{
    const Pixel32 src[2] = {{100, 200, 250, 0}, {100, 200, 250, 0}};
    std::uint8_t mask[2] = {255, 247};
    Pixel32 out[2];
    DisparitionSaturation(src, mask, out, 2);
    EXPECT_EQ(out[0].blue, 104);
    EXPECT_EQ(out[0].red, 254);
    EXPECT_EQ(out[1].blue, 100);  // mask stepped 247 -> 251, not yet full
    for (int i = 0; i < 70; ++i)
        DisparitionSaturation(src, mask, out, 2);
    EXPECT_EQ(out[0].blue, 255);
    EXPECT_EQ(out[0].green, 255);
    EXPECT_EQ(out[0].zero, 0);
}

TEST_F(ImageFxTest, TwirlTurnsEachRingByItsAmount)
{
    std::vector<Pixel15> src(320 * 240), out(320 * 240);
    for (int i = 0; i < 320 * 240; ++i)
        src[i] = static_cast<Pixel15>(i * 2654435761u >> 17);
    // With the amounts at offset 90 the twist at distance d is
    // 64 - trunc(64 sin(90 + d)): at d = 0 it is 0, so the centre stays.
    Twirl(out.data(), src.data(), polarTable, twirlAmount + 90, angleWrap, twirlOffsets, 320 * 240);
    const int centre = 120 * 320 + 160;
    EXPECT_EQ(out[centre], src[centre]);
    // Every output pixel is the source pixel at the same distance, turned by
    // the amount of that distance.
    for (int k = 0; k < 320 * 240; k += 97) {
        const int d = polarTable[2 * k], a = polarTable[2 * k + 1];
        const int turned = (a + twirlAmount[90 + d]) % 360;
        ASSERT_EQ(out[k], src[twirlOffsets[turned * 256 + d]]) << k;
    }
    // At the largest offset, 823, there is no twist beyond distance 0: out is
    // the source sampled along its own rays (r = 10 right of the centre is exact).
    Twirl(out.data(), src.data(), polarTable, twirlAmount + 823, angleWrap, twirlOffsets, 320 * 240);
    EXPECT_EQ(out[centre + 10], src[centre + 10]);
}

TEST_F(ImageFxTest, AverageRunsHalvesAndAdds)
{
    std::vector<Pixel15> pic = {0x7FFF, 0x0421, 0x1234, 0x7C1F, 0x5555};
    std::vector<Pixel15> self = pic;
    AverageRuns(self.data(), self.data(), self.data(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(self[i], pic[i] & 0x7BDE) << i;  // lowest bit of each channel cleared
    EXPECT_EQ(self[4], 0x5555);                    // odd last pixel left as it was
    const Pixel15 white[2] = {0x7FFF, 0x7FFF}, black[2] = {0, 0};
    Pixel15 mix[2];
    AverageRuns(white, black, mix, 2);
    EXPECT_EQ(mix[0], (15 << 10) | (15 << 5) | 15);
}

void* failingAllocator(std::size_t) { return nullptr; }
int allocations = 0;
int failAt = 0;
void* countingAllocator(std::size_t n)
{
    return ++allocations == failAt ? nullptr : std::malloc(n);
}

TEST_F(ImageFxTest, InitializersReuseTablesAndReportFailures)
{
    // Tables already built are reused: nothing is allocated again.
    pyx_setImageFxAllocator(failingAllocator);
    EXPECT_EQ(InitializeTransparence(), 0);
    EXPECT_EQ(InitializeMaskTransparence(10), 0);
    EXPECT_EQ(InitializeTwirl(320, 240), 0);

    // Each initializer's failure has its own message, in start-up order.
    const char* expected[] = {"Init failure - InitializeTransparence\n", "Init failure - InitializeDisparitionSaturation\n",
                              "Init failure - InitializeDisparitionSaturation\n", "Init failure - InitializeTwirl\n",
                              "Init failure - InitializeTwirl\n"};
    // Allocation order: product, clamp, fadeState, polar, offsets.
    for (int n = 1; n <= 5; ++n) {
        pyx_releaseImageEffects();
        allocations = 0;
        failAt = n;
        pyx_setImageFxAllocator(countingAllocator);
        try {
            InitializeImageEffects();
            ADD_FAILURE() << "no failure at allocation " << n;
        } catch (const FatalError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(".PYX. - Error Handler -\n") + expected[n - 1] + "Engine stopped...\n");
        }
    }
    pyx_setImageFxAllocator(nullptr);
    pyx_releaseImageEffects();
    EXPECT_EQ(InitializeMaskTransparence(100), 0);  // builds all three of its tables alone
    EXPECT_EQ(productTable[255 * 256 + 255], 254);
    EXPECT_EQ(clampTable[300], 255);
}

}  // namespace
