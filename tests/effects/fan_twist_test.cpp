// The fan part's twist frame: it twists only with tables that fit its
// 320 x 240 frame and a wave offset inside 0..823.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "effects/harness.h"
#include "effects/image_fx.h"
#include "effects/part_common.h"
#include "effects/standin_counts.h"
#include "effects/ventilo.h"
#include "engine/state.h"
#include "scene/scene.h"

namespace {

constexpr int kPixels = 320 * 240;

struct FanTwist : ::testing::Test {
    std::vector<Pixel15> picture = std::vector<Pixel15>(kPixels);
    std::vector<Pixel15> rendered = std::vector<Pixel15>(kPixels);
    std::unique_ptr<harness::DataDir> data;

    void SetUp() override
    {
        data = std::make_unique<harness::DataDir>("fantwist");
        harness::startEngine();
        ::mkdir("scenes", 0755);
        ::mkdir("scenes/vent", 0755);
        writeSmallScene("scenes/vent/fan.3ds", "scenes/vent/fan.tex", 10);
        fx::loadPartScene(ventiloScene, "scenes\\vent\\fan.3ds", "scenes\\vent\\fan.tex", "NONE");
        for (int i = 0; i < kPixels; ++i)
            picture[i] = static_cast<Pixel15>((i * 2654435761u >> 17) & 0x7FFF);
        secondBuffer = static_cast<Pixel15*>(std::calloc(kPixels, sizeof(Pixel15)));
        ASSERT_NE(secondBuffer, nullptr);
        // A normal frame (position 0) over the picture: the scene drawn on
        // it, which every twist frame below starts from as well.
        frameAt(0, 0);
        std::copy(E.frameBuffer, E.frameBuffer + kPixels, rendered.begin());
        ASSERT_TRUE(std::equal(rendered.begin(), rendered.end(), secondBuffer));
        ASSERT_FALSE(std::equal(rendered.begin(), rendered.end(), picture.begin())) << "the scene draws nothing";
    }
    void TearDown() override
    {
        std::free(secondBuffer);
        secondBuffer = nullptr;
        fanCounter = 0;
        pyx_freeScene(ventiloScene);
        pyx_releaseImageEffects();
        data.reset();
    }
    // One phase-1 frame over the picture.
    void frameAt(int position, int counter)
    {
        E.musicPosition = position;
        E.musicRow = 1;
        fanCounter = counter;
        std::copy(picture.begin(), picture.end(), E.frameBuffer);
        pyx_ventiloSceneFrame(160.0f, 120.0f);
    }
    void twistFrame(int counter) { frameAt(7, counter); }
    // The drawn frame mixed with its twist at wave offset p.
    std::vector<Pixel15> expectedTwist(int p)
    {
        std::vector<Pixel15> twisted(kPixels), mixed(kPixels);
        Twirl(twisted.data(), rendered.data(), polarTable, twirlAmount + p, angleWrap, twirlOffsets, kPixels);
        AverageRuns(rendered.data(), twisted.data(), mixed.data(), kPixels);
        return mixed;
    }
};

TEST_F(FanTwist, WaveOffsetIsTheCounterModulo824EvenBelowZero)
{
    struct Case {
        int counter, offset;
    } cases[] = {{0, 0}, {823, 823}, {824, 0}, {1700, 52}, {-1, 823}, {-824, 0}, {-2000, 472}};
    for (const Case& c : cases) {
        twistFrame(c.counter);
        const std::vector<Pixel15> want = expectedTwist(c.offset);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), E.frameBuffer)) << "counter " << c.counter;
    }
}

TEST_F(FanTwist, TablesBuiltForALargerDisplayGiveANormalFrame)
{
    // The 3dfx start-up builds the tables for 640 x 480: distances up to 400
    // would read past twirlAmount and the rows of twirlOffsets.
    pyx_releaseImageEffects();
    E.xres = 640;
    E.yres = 480;
    InitializeImageEffects();
    E.xres = 320;
    E.yres = 240;
    EXPECT_FALSE(pyx_twirlFits(320, 240, 0));
    twistFrame(100);
    for (int i = 0; i < kPixels; ++i) {
        ASSERT_EQ(E.frameBuffer[i], rendered[i]) << i;
        ASSERT_EQ(secondBuffer[i], rendered[i]) << i;  // kept as the last normal frame
    }
}

TEST_F(FanTwist, FitsOnlyTheBuiltSizeAndOffsetsThatStayInside)
{
    // Built for 320 x 240: the largest distance is 200.
    struct Case {
        int w, h, offset;
        bool fits;
    } cases[] = {{320, 240, 0, true},   {320, 240, 823, true},  {320, 240, -1, false},
                 {320, 240, 824, false}, {320, 240, 900, false}, {640, 480, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(pyx_twirlFits(c.w, c.h, c.offset), c.fits) << c.w << "x" << c.h << " +" << c.offset;
    pyx_releaseImageEffects();
    EXPECT_FALSE(pyx_twirlFits(320, 240, 0));
}

}  // namespace
