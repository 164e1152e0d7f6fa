// Runs of the particle rings and the displacement heads, and the rings'
// projection and colours.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "display/post_effects.h"
#include "effects/harness.h"
#include "effects/parts.h"
#include "effects/standin_counts.h"
#include "engine/keyboard.h"
#include "engine/state.h"

using harness::rgb;

namespace {

void writeParticleData()
{
    harness::writePicture15("datas/ptclback.gpk", 640, 240, [](int x, int y) { return rgb(x / 40, y / 30, 6); });
    harness::writePicture15("datas/im182.gpk", 640, 240,
                            [](int x, int y) { return (x / 32 + y / 32) % 2 ? rgb(0, 0, 10) : rgb(6, 0, 0); });
}

TEST(ParticleRun, SlidesThenSpinsRingsUntilTheWhiteFadeEnds)
{
    harness::DataDir data("particles");
    harness::startEngine();
    writeParticleData();
    ringScroll = ringFadeStarted = 0;
    initParticles();
    Pixel15* engineFrame = E.frameBuffer;
    harness::setMusic(harness::steadySong(5, 256));  // row 101 at tick 505
    bool firstBlack = false;
    long brightCentre = -1;
    harness::onFrame([&](long f, const Pixel15* p) {
        if (f == 0) {
            firstBlack = true;
            for (int i = 0; i < 320 * 240; ++i)
                firstBlack = firstBlack && p[i] == 0;
        }
        // Rings come after the pictures have slid 319 pixels.
        if (brightCentre < 0 && ((p[120 * 320 + 160] >> 10) & 31) > 20)
            brightCentre = f;
        if (f == 100 || f == 330 || f == 400 || f == 480 || f == 600)
            harness::writePng(harness::frameDir() + "/particles-" + std::to_string(f) + ".png", p, 320, 240);
    });
    runParticles();
    EXPECT_FALSE(harness::ranAway());
    EXPECT_TRUE(firstBlack);
    EXPECT_GT(brightCentre, 319);
    EXPECT_EQ(ringFadeStarted, 1);
    EXPECT_EQ(fadeChannel[FADE_TO_WHITE].active, 0);
    // The fade starts after the frame that polled row 101 and runs 32 steps
    // of 4 ticks.
    EXPECT_NEAR(harness::framesPresented(), 506 + 128, 4);
    EXPECT_EQ(E.frameBuffer, engineFrame);
    EXPECT_EQ(ringScroll, 319);
    EXPECT_FLOAT_EQ(ringZoomX, 129.0f);
    freeParticles();
}

struct RingFixture : ::testing::Test {
    std::vector<Pixel15> frame = std::vector<Pixel15>(320 * 240, 0);
    std::vector<float> cloud = std::vector<float>(20 * 1000 * 3, 0.0f);
    float* keptParticles = nullptr;
    void SetUp() override
    {
        E.frameBuffer = frame.data();
        keptParticles = particles;
        particles = cloud.data();
        ringTime = 0.0f;  // every ring's transform is the identity, 15 units away
        ringZoomX = ringZoomY = 15.0f;
    }
    void TearDown() override { particles = keptParticles; }
};

TEST_F(RingFixture, PlotsTwoByTwoDotsInsideTheFrameOnly)
{
    const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 15};
    struct Case {
        float x, y, z;
        int sx, sy;  // -1: not drawn
    } cases[] = {
        {0, 0, 0, 160, 120},
        {158.4f, 0, 0, 318, 120},   // the last column pair
        {159.0f, 0, 0, -1, -1},     // 319: outside
        {-160.4f, 0, 0, 0, 120},
        {-161.0f, 0, 0, -1, -1},
        {0, 118.4f, 0, 160, 2},     // y goes up the screen
        {0, -118.4f, 0, 160, 238},
        {0, -119.0f, 0, -1, -1},
        {0, 0, -16.0f, -1, -1},     // behind the viewer
        {0, 0, -15.0f, -1, -1},     // at the eye
    };
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0);
        const float p[1000 * 3] = {c.x, c.y, c.z};
        std::vector<float> ring(p, p + 3);
        ring.resize(3000, 0.0f);
        for (int k = 1; k < 1000; ++k)
            ring[3 * k + 2] = -100.0f;  // the rest of the ring behind the viewer
        plotRing(ring.data(), m, rgb(3, 5, 7));
        int lit = 0;
        for (Pixel15 q : frame)
            lit += q != 0;
        if (c.sx < 0) {
            EXPECT_EQ(lit, 0) << c.x << "," << c.y << "," << c.z;
        } else {
            EXPECT_EQ(lit, 4) << c.x << "," << c.y;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    EXPECT_EQ(frame[(c.sy + dy) * 320 + c.sx + dx], rgb(3, 5, 7)) << c.x << "," << c.y;
        }
    }
    // Dots over each other add up, each channel stopping at 31.
    std::fill(frame.begin(), frame.end(), 0);
    std::vector<float> ring(3000, 0.0f);
    plotRing(ring.data(), m, rgb(20, 4, 31));
    EXPECT_EQ(frame[120 * 320 + 160], rgb(31, 31, 31));
}

TEST_F(RingFixture, ColoursFollowTheMixClampedToTheirEnds)
{
    for (int k = 0; k < 20000; ++k)
        cloud[3 * k + 2] = -100.0f;
    cloud[3 * 3000 + 2] = 0.0f;  // one particle of ring 3 at the centre
    ringColorA[3] = rgb(4, 20, 30);
    ringColorB[3] = rgb(28, 2, 10);
    struct Case {
        float mix;
        Pixel15 colour;
        float stored;
    } cases[] = {
        {-0.5f, rgb(4, 20, 30), 0.0f},
        {0.0f, rgb(4, 20, 30), 0.0f},
        {1.0f, rgb(28, 2, 10), 1.0f},
        {2.2f, rgb(28, 2, 10), 1.0f},
        {0.5f, rgb(16, 11, 20), 0.5f},
    };
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0);
        ringMix = c.mix;
        drawRings();
        EXPECT_EQ(frame[120 * 320 + 160], c.colour) << c.mix;
        EXPECT_EQ(ringMix, c.stored);
    }
}

void writeTeteData()
{
    auto grey = [](int i, int& r, int& g, int& b) { r = g = b = i; };
    harness::writePicture8("datas/bizarx1.gpk", 512, 512, grey, [](int x, int y) { return (x + y / 3) & 255; });
    harness::writePicture8("datas/bizary1.gpk", 512, 512, grey, [](int x, int y) { return (y / 2 + x / 5) & 255; });
    harness::writePicture8("datas/bizarx2.gpk", 512, 512, grey,
                           [](int x, int y) { return static_cast<int>(20 * std::sin(y * 0.05) + x / 2) & 255; });
    harness::writePicture8("datas/bizary2.gpk", 512, 512, grey,
                           [](int x, int y) { return static_cast<int>(20 * std::cos(x * 0.04) + y / 2) & 255; });
    harness::writePicture8("datas/x4.gpk", 512, 512, grey, [](int x, int y) { return (x * 2 + y) & 255; });
    harness::writePicture8("datas/y4.gpk", 512, 512, grey, [](int x, int y) { return (y * 2 - x) & 255; });
    harness::writePicture15("datas/bizarmap.gpk", 256, 256,
                            [](int x, int y) { return ((x / 32 + y / 32) % 2) ? rgb(x / 8, 12, 31 - y / 8) : rgb(31, y / 8, 4); });
    harness::writePicture15("datas/design.gpk", 320, 200,
                            [](int x, int y) { return (y > 150 && y < 180 && x > 30 && x < 290) ? rgb(6, 6, 6) : 0; });
}

TEST(TeteRun, DrawsEchoesOnItsRowsAndTheWirePassWhileQIsHeld)
{
    harness::DataDir data("tete");
    harness::startEngine();
    writeTeteData();
    ::mkdir("scenes/cquche", 0755);
    writeSmallScene("scenes/cquche/cquche.3ds", "scenes/cquche/cquche.tex", 100);
    standinCounts = StandinCounts{};
    teteMode = teteScroll = 0;
    initTete();
    EXPECT_EQ(std::string(E.sceneName), "scenes\\cquche\\cquche.3ds");
    EXPECT_EQ(std::string(E.sectorTrack), "NONE");
    ASSERT_EQ(teteScene.nbrmesh, 1);
    const Vertex* v = teteScene.mesh[0].vertex;
    E.centerX = 160.0f;
    E.centerY = 120.0f;

    harness::setMusic(harness::steadySong(1, 60));  // position 4 at tick 240
    int echoRows = 0;
    bool projected = false;
    harness::onFrame([&](long f, const Pixel15* p) {
        if (E.musicRow % 3 == 0 || E.musicRow % 5 == 0)
            ++echoRows;
        if (f == 99)
            keyState[KEY_Q] = 1;
        // While Q is held the last projection of the frame is the wire
        // pass's, with the fixed lens of 500 about the unshaken centre.
        if (f == 105) {
            projected = true;
            for (int k = 0; k < 3; ++k) {
                EXPECT_GT(v[k].camZ, 0.0f);
                EXPECT_FLOAT_EQ(v[k].screenX, 160.0f + 500.0f * v[k].camX / v[k].camZ) << k;
                EXPECT_FLOAT_EQ(v[k].screenY, 120.0f + 500.0f * v[k].camY / v[k].camZ) << k;
            }
        }
        if (f == 109)
            keyState[KEY_Q] = 0;
        if (f == 30 || f == 150 || f == 200)
            harness::writePng(harness::frameDir() + "/tete-" + std::to_string(f) + ".png", p, 320, 240);
        // The projection centre is put back after every echo.
        EXPECT_EQ(E.centerX, 160.0f);
        EXPECT_EQ(E.centerY, 120.0f);
    });
    runTete();
    EXPECT_FALSE(harness::ranAway());
    EXPECT_EQ(harness::framesPresented(), 241);
    EXPECT_TRUE(projected);
    EXPECT_EQ(teteMode, 1);
    // Every frame renders; the echo and the wire pass each walk the render
    // list once more without building it (only the echo projects again).
    EXPECT_EQ(standinCounts.renders, 241);
    EXPECT_EQ(standinCounts.draws - standinCounts.renders, echoRows + 10);
    // (The render's own steps are counted too when they live in another
    // file than pyx_renderScene.)
    const int renders = standinCounts.renders;
    EXPECT_TRUE(standinCounts.projects == echoRows || standinCounts.projects == echoRows + renders)
        << standinCounts.projects;
    EXPECT_TRUE(standinCounts.transforms == echoRows + 10 || standinCounts.transforms == echoRows + 10 + renders)
        << standinCounts.transforms;
    EXPECT_EQ(E.renderOverride, 0);
    EXPECT_EQ(teteScroll, 241);
}

}  // namespace
