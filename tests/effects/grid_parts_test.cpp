// Runs of the grid-mapped parts (rippled plane, sphere, tunnel) on generated
// data, and the ray cases their Parts leave open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "display/post_effects.h"
#include "effects/harness.h"
#include "effects/parts.h"
#include "effects/standin_counts.h"
#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "engine/state.h"

using harness::rgb;

namespace {

// Each channel stays in 0..255: r and g by the mask, b because i runs 0..255. The test calls this
// again at its end to rebuild expected colours, so the picture and the check share one table. For
// i = 49 it gives r 21, g 147, b 206.
void palette(int i, int& r, int& g, int& b)
{
    r = (i * 37) & 255;
    g = (i * 91 + 40) & 255;
    b = 255 - i;
}

void writeLapinData()
{
    // Texel (x, y) is the index of its 16×16 square, (x / 16) + (y / 16) * 16, so the 256×256
    // picture holds each palette index exactly once, filling one square.
    harness::writePicture8("datas/lapin3.gpk", 256, 256, palette,
                           [](int x, int y) { return ((x / 16) + (y / 16) * 16) & 255; });
    // Red rises every 10 columns and green every 8 rows; blue stays at 20.
    harness::writePicture15("datas/lapin2.gpk", 320, 240, [](int x, int y) { return rgb(x / 10, y / 8, 20); });
    // 20-pixel squares alternate between rgb(12, 4, 0) and black.
    harness::writePicture15("datas/option.gpk", 320, 200,
                            [](int x, int y) { return (x / 20 + y / 20) % 2 ? rgb(12, 4, 0) : 0; });
}

void resetLapin()
{
    // Zeroes the part's globals so each run starts alike, whatever an earlier test in the same
    // process left in them.
    lapinAngle = lapinTime = lapinDriftScale = lapinDriftU = lapinDriftV = lapinRipple = lapinOptionMode = 0;
}

TEST(LapinRun, FlickersThenRipplesUntilPositionTwo)
{
    // The working directory moves into a fresh temporary directory, so the relative datas/ paths
    // written below land there and are removed with it.
    harness::DataDir data("lapin");
    harness::startEngine();
    writeLapinData();
    resetLapin();
    initLapin();
    harness::setMusic(harness::steadySong(4, 64));  // row 9 at tick 36, row 42 at 168, position 1 at 256
    std::vector<long> white;
    std::vector<Pixel15> flat;
    // The frame index f doubles as the music tick, because the scripted song is read from the
    // presented count. Frame 150 is tick 150, which is row 37 (150 / 4) of position 0.
    harness::onFrame([&](long f, const Pixel15* p) {
        bool allWhite = true;
        // The loop stops at the first pixel that is not 0x7FFF, the all-ones 15-bit white.
        for (int i = 0; i < 320 * 240 && allWhite; ++i)
            allWhite = p[i] == 0x7FFF;
        if (allWhite)
            white.push_back(f);
        if (f == 150)
            flat.assign(p, p + 320 * 240);
        if (f == 20 || f == 105 || f == 200 || f == 300 || f == 450)
            harness::writePng(harness::frameDir() + "/lapin-" + std::to_string(f) + ".png", p, 320, 240);
    });
    runLapin();
    // ranAway stays false when the part ended by itself, before the harness's frame limit pressed
    // Escape.
    EXPECT_FALSE(harness::ranAway());
    // With 64 rows of 4 ticks, position 2 begins at tick 512 (2 × 64 × 4), so frames 0 through 512
    // are presented.
    EXPECT_EQ(harness::framesPresented(), 513);
    EXPECT_EQ(lapinRipple, 1);
    EXPECT_EQ(lapinOptionMode, 2);
    EXPECT_EQ(lapinDriftScale, 2);
    // Row 0 of position 1 (ticks 256..259) is white; the flash starts with
    // the tick that sees it, so the white frames follow it.
    ASSERT_GE(white.size(), 3u);
    EXPECT_GE(white.front(), 256);
    EXPECT_LE(white.back(), 262);

    // Row 37 (frame 150): a flat plane, no picture, no noise, no fade left:
    // grid point pixels show the texture magnified 1.5 times about the
    // centre at half brightness (level 128 of the fade table).
    ASSERT_EQ(flat.size(), 320u * 240u);
    // Checks every third grid point, 14 columns by 10 rows; each grid point is 8 pixels from the
    // next.
    for (int j = 0; j < 30; j += 3) {
        for (int i = 0; i < 40; i += 3) {
            const int px = 8 * i, py = 8 * j;
            // Worked example at px = 0: 65536 × -160 / 384 truncates to -27306. Adding 256 - 32768
            // gives -59818, the shift by 8 gives -234, and & 255 gives u = 22.
            const int u = ((static_cast<int>(65536.0 * (px - 160) / 384.0) + 256 - 256 * 128) >> 8) & 255;
            // At py = 0 the same steps give -20480, then -52992, then -207, so v = 49. With u = 22
            // the texel is 1 + 3 × 16 = 49.
            const int v = ((static_cast<int>(65536.0 * (py - 120) / 384.0) + 256 - 256 * 128) >> 8) & 255;
            const int texel = ((u / 16) + (v / 16) * 16) & 255;
            int r, g, b;
            palette(texel, r, g, b);
            // Each 8-bit channel is halved, cut to 5 bits and packed with red from bit 10 down.
            // Texel 49 (21, 147, 206) becomes (1, 9, 12), pixel 1324.
            const Pixel15 expected = static_cast<Pixel15>(((r / 2 >> 3) << 10) | ((g / 2 >> 3) << 5) | (b / 2 >> 3));
            ASSERT_EQ(flat[py * 320 + px], expected) << px << "," << py;
        }
    }
}

void writeSpherePath(const std::string& name, int n, float radius, bool still = false)
{
    // The file is a float count followed by n records of seven floats: eye x, y, z, target x, y, z
    // and a trailing 0.
    std::vector<float> v = {static_cast<float>(n)};
    for (int k = 0; k < n; ++k) {
        // Each record turns 0.02 rad further round the circle. With still, every record repeats
        // the angle-0 record, so the camera never moves.
        const float a = still ? 0.0f : k * 0.02f;
        // Eye circling inside (or outside) the ball, looking at a point ahead.
        v.insert(v.end(), {radius * std::cos(a), radius * std::sin(a), 20.0f, radius * std::cos(a + 0.5f),
                           radius * std::sin(a + 0.5f), -10.0f, 0.0f});
    }
    harness::writeFloats(name, v);
}

void writeSphereData(int pathRecords)
{
    harness::writePicture15("datas/sphbck1.gpk", 320, 240, [](int x, int) { return rgb(x / 20, 0, 0); });
    harness::writePicture15("datas/sphbck4.gpk", 320, 240, [](int, int y) { return rgb(0, y / 16, 0); });
    harness::writePicture15("datas/sphbck2.gpk", 320, 240, [](int x, int y) { return rgb(0, 0, (x + y) / 40); });
    // Byte i is column i % 256, row i / 256. Each 32×32 square holds ((col / 32) + (row / 32) * 8)
    // * 4, giving 64 squares valued 0 to 252 in steps of 4. Column 70, row 40 gives (2 + 8) * 4 =
    // 40.
    std::string tex(65536, '\0');
    for (int i = 0; i < 65536; ++i)
        tex[i] = static_cast<char>(((i % 256) / 32 + (i / 256) / 32 * 8) * 4);
    harness::writeBytes("datas/nasty.raw", tex);
    harness::writeClut("datas/nasty.DAT");
    writeSpherePath("datas/sphere.mvt", pathRecords, 120.0f);
    auto grey = [](int i, int& r, int& g, int& b) { r = g = b = i; };
    // Both 512×512 pictures use a grey palette, index i as (i, i, i).
    harness::writePicture8("datas/x8.gpk", 512, 512, grey, [](int x, int y) { return (x * 3 + y) & 255; });
    harness::writePicture8("datas/y8.gpk", 512, 512, grey, [](int x, int y) { return (y * 2 + x / 4) & 255; });
    harness::writePicture15("datas/boulemap.gpk", 256, 256, [](int x, int y) { return rgb(x / 16, 8, y / 16); });
}

TEST(SphereRun, CyclesItsPathUntilPositionEighteen)
{
    harness::DataDir data("sphere");
    harness::startEngine();
    writeSphereData(300);
    // Clears the step and scroll globals that an earlier test may have advanced.
    sphereStep = ballScroll = 0;
    initSphere();
    harness::setMusic(harness::steadySong(1, 64));  // position 18 at tick 1152
    int maxStep = 0;
    bool wrapped = false;
    int previous = 0;
    harness::onFrame([&](long f, const Pixel15* p) {
        // With 300 records the highest index any frame shows should be 299.
        maxStep = std::max(maxStep, sphereStep);
        // A step lower than the previous frame's means the path ran past its last record and began
        // again.
        wrapped = wrapped || sphereStep < previous;
        previous = sphereStep;
        if (f == 5 || f == 40 || f == 300 || f == 700)
            harness::writePng(harness::frameDir() + "/sphere-" + std::to_string(f) + ".png", p, 320, 240);
    });
    runSphere();
    EXPECT_FALSE(harness::ranAway());
    // Position 18 starts at tick 1152 (18 × 64 one-tick rows), so frames 0 through 1152 are
    // presented; ballScroll is expected to equal that count.
    EXPECT_EQ(harness::framesPresented(), 1153);
    EXPECT_EQ(maxStep, 299);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(ballScroll, 1153);
}

TEST(SphereRun, OneRecordHoldsTheCameraStill)
{
    harness::DataDir data("sphere-still");
    harness::startEngine();
    writeSphereData(1);
    sphereStep = 0;
    initSphere();
    harness::setMusic(harness::steadySong(1, 64));
    harness::onFrame([&](long f, const Pixel15*) {
        EXPECT_EQ(sphereStep, 0);
        // Lowering the limit makes the present hook press Escape at frame 60, which ends the run
        // long before position 18.
        if (f == 20)
            harness::setFrameLimit(60);
    });
    runSphere();
    EXPECT_EQ(spherePathCount, 1);
}

TEST(SphereRays, MissesAndDegenerateCamerasDrawSoundly)
{
    // Inside the ball every ray meets it; from outside a ray can miss it.
    const float inside[3] = {0, 0, 0}, outside[3] = {400, 0, 0};
    const double along[3] = {1, 0, 0}, across[3] = {0, 1, 0};
    const GridPoint hit = sphereGridPoint(inside, along);
    EXPECT_EQ(hit.v, 255 * 256);  // the wall at 255 units, the smaller root
    EXPECT_EQ(hit.u, 0);
    EXPECT_EQ(hit.w, 128 * 256);
    const GridPoint behind = sphereGridPoint(outside, along);  // line through the ball
    EXPECT_EQ(behind.v, 255 * 256);  // P0 = 400 - 655
    // The sideways ray from x = 400 passes the ball, and a miss yields an all-zero point.
    const GridPoint miss = sphereGridPoint(outside, across);
    EXPECT_EQ(miss.u, 0);
    EXPECT_EQ(miss.v, 0);
    EXPECT_EQ(miss.w, 0);
    const double nothing[3] = {NAN, NAN, NAN};
    // A NaN direction yields level 0, as a miss does.
    const GridPoint nan = sphereGridPoint(inside, nothing);
    EXPECT_EQ(nan.w, 0);

    // A whole frame with the eye outside, and with the eye at its target.
    harness::DataDir data("sphere-outside");
    harness::startEngine();
    writeSphereData(2);
    // Record 0 puts the eye at file y = -1000, looking at the origin. Record 1 has the eye and the
    // target both at (5, 5, 5).
    harness::writeFloats("datas/sphere.mvt", {2.0f, 0, -1000, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 0});
    sphereStep = 0;
    initSphere();
    drawSphere();
    int missed = 0;
    // An all-zero point is how a miss shows. The frame seen from outside must hold some misses and
    // some hits.
    for (const GridPoint& g : sphereGrid.point)
        missed += g.u == 0 && g.v == 0 && g.w == 0;
    EXPECT_GT(missed, 0);
    EXPECT_LT(missed, kGridPoints);
    harness::writePng(harness::frameDir() + "/sphere-outside.png", E.frameBuffer, 320, 240);
    sphereStep = 1;
    drawSphere();
    sphereStep = 7;  // past the end of the path: its last record
    drawSphere();
}

TEST(SphereInit, BadFilesEndInTheFatalPath)
{
    harness::DataDir data("sphere-bad");
    harness::startEngine();
    // what names the case, spoil damages one file and message is the text the fatal error must
    // contain. The messages name files with backslash separators.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    } cases[] = {
        {"missing texture", [] { std::remove("datas/nasty.raw"); }, "fopen failure - datas\\nasty.raw\n"},
        {"short texture", [] { harness::writeBytes("datas/nasty.raw", std::string(65535, 'x')); },
         "file too short - datas\\nasty.raw\n"},
        {"missing clut", [] { std::remove("datas/nasty.DAT"); }, "unable to open clut file\n"},
        {"short clut", [] { harness::writeBytes("datas/nasty.DAT", std::string(1000, 'x')); },
         "clut file too short - datas\\nasty.DAT\n"},
        {"empty path", [] { harness::writeFloats("datas/sphere.mvt", {0.0f}); },
         "file without records - datas\\sphere.mvt\n"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the whole set of sphere files before damaging one, so only that file
        // can cause the stop. The short texture is one byte under 65536; the short clut is 1000
        // bytes.
        writeSphereData(10);
        c.spoil();
        try {
            initSphere();
            // Reached only when initSphere returned instead of throwing, which fails the case.
            ADD_FAILURE() << c.what;
        } catch (const FatalError& e) {
            // The message is matched as a substring, so other text around it is allowed.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

void writeTunnelData(int pathRecords, int lightRecords)
{
    // The 262144 bytes form four 256×256 planes, t = i / 65536. In each plane, 32-pixel squares
    // alternate between 40 + 50t and 200 - 30t. Plane 2 is therefore uniformly 140, and plane 3
    // alternates 190 and 110.
    std::string tex(262144, '\0');
    for (int i = 0; i < 262144; ++i) {
        const int t = i / 65536, c = i % 256, r = (i / 256) % 256;
        tex[i] = static_cast<char>(((c / 32 + r / 32) % 2) ? 40 + t * 50 : 200 - t * 30);
    }
    harness::writeBytes("datas/total.raw", tex);
    harness::writeClut("datas/TUNNCLUT.DAT");
    // The eye flies along the axis (file -y is ray component 2), wobbling.
    std::vector<float> path = {static_cast<float>(pathRecords)};
    for (int k = 0; k < pathRecords; ++k) {
        // Each record moves the eye 40 units down file y while it sways in x and z. The target
        // stays on the axis, 500 units above the eye's y.
        const float z = -40.0f * k;
        path.insert(path.end(), {60 * std::sin(k * 0.05f), z, 40 * std::cos(k * 0.07f), 0, z + 500, 0, 0});
    }
    harness::writeFloats("datas/tunnel.mvt", path);
    std::vector<float> lights = {static_cast<float>(lightRecords)};
    // Each light record holds four lights of three floats. They sit at radius 200 round the file y
    // axis, 1.57 rad apart, turning 0.1 rad per record. Their y is 300 + 150n above the record's
    // -40k.
    for (int k = 0; k < lightRecords; ++k)
        for (int n = 0; n < 4; ++n) {
            const float a = n * 1.57f + k * 0.1f;
            lights.insert(lights.end(), {200 * std::cos(a), -40.0f * k + 300 + 150 * n, 200 * std::sin(a)});
        }
    harness::writeFloats("datas/tunnel.lgt", lights);
    // A filled disc of squared radius 3000 centred at (80, 110), black elsewhere.
    harness::writePicture15("datas/poupee.gpk", 320, 200,
                            [](int x, int y) { return (x - 80) * (x - 80) + (y - 110) * (y - 110) < 3000 ? rgb(10, 8, 6) : 0; });
}

TEST(TunnelRun, FliesUntilPositionTwentySixWithTheSceneFromTwentyTwo)
{
    harness::DataDir data("tunnel");
    harness::startEngine();
    writeTunnelData(40, 30);  // far fewer records than the scene's 1000 steps need
    ::mkdir("scenes/env", 0755);
    // scenes/env is made first because DataDir creates only scenes.
    writeSmallScene("scenes/env/light4b.3ds", "scenes/env/light4b.tex", 1000);
    // Resets the tunnel globals and the standin counters so the render counts start from 0.
    tunnelCounter = tunnelSceneOn = tunnelFadeStage = 0;
    standinCounts = StandinCounts{};
    initTunnel();
    // Expected scene names use backslash separators.
    EXPECT_EQ(std::string(E.sceneName), "scenes\\env\\light4b.3ds");
    EXPECT_EQ(S, &tunnelScene);
    EXPECT_EQ(tunnelPathCount, 40);
    EXPECT_EQ(tunnelLightCount, 30);
    harness::setMusic(harness::steadySong(2, 4));  // a position every 8 ticks
    int rendersBefore22 = 0;
    harness::onFrame([&](long f, const Pixel15* p) {
        // Holds the render count of the last frame before position 22. It must be 0, so no scene
        // render happens before then.
        if (E.musicPosition < 22)
            rendersBefore22 = standinCounts.renders;
        if (f == 10 || f == 60 || f == 150 || f == 190)
            harness::writePng(harness::frameDir() + "/tunnel-" + std::to_string(f) + ".png", p, 320, 240);
    });
    runTunnel();
    EXPECT_FALSE(harness::ranAway());
    // Position 26 begins at tick 208 (26 × 8), so 209 frames are presented.
    EXPECT_EQ(harness::framesPresented(), 209);
    EXPECT_EQ(rendersBefore22, 0);
    EXPECT_GT(standinCounts.renders, 25);
    EXPECT_EQ(tunnelSceneOn, 1);
    EXPECT_EQ(tunnelFadeStage, 2);
    EXPECT_LT(tunnelCounter, 40);  // restarted at position 22
    EXPECT_EQ(E.centerX, 160.0f);
    EXPECT_EQ(E.centerY, 120.0f);
    EXPECT_EQ(E.wireIntensity, 0);
}

TEST(TunnelRays, WallLightsAndTheOpenCases)
{
    // All four lights are 5000 units up file y, too far to add light at the hit points below.
    const float far[4][3] = {{0, 5000, 0}, {0, 5000, 0}, {0, 5000, 0}, {0, 5000, 0}};
    const float eye[3] = {0, 0, 0};
    const double side[3] = {1, 0, 0};
    // The wall 255 units away behind the eye (the smaller root): level 128,
    // half a turn round the axis.
    GridPoint g = tunnelGridPoint(eye, side, far, 0.0f);
    EXPECT_EQ(g.u, 0);
    EXPECT_NEAR(g.v, 65536, 1);
    EXPECT_EQ(g.w, 128 * 256);
    // A light on that point adds 32768; with the eye glow the level is clamped.
    const float onWall[4][3] = {{-255, 0, 0}, {0, 5000, 0}, {0, 5000, 0}, {0, 5000, 0}};
    // The light sits exactly on the hit point. 32768 + 32768 would be 65536, but the level is held
    // at 48128.
    g = tunnelGridPoint(eye, side, onWall, 0.0f);
    EXPECT_EQ(g.w, 48128);
    // A light exactly 256 units away adds nothing.
    const float at256[4][3] = {{-255, 256, 0}, {0, 5000, 0}, {0, 5000, 0}, {0, 5000, 0}};
    // (-255, 256, 0) is exactly 256 units from the hit point (-255, 0, 0).
    g = tunnelGridPoint(eye, side, at256, 0.0f);
    EXPECT_EQ(g.w, 128 * 256);
    g = tunnelGridPoint(eye, side, far, 1000.0f);
    // The last argument adds directly to the level: 32768 + 1000.
    EXPECT_EQ(g.w, 128 * 256 + 1000);

    // The open cases: parallel to the axis, and an eye outside missing the wall.
    const double axis[3] = {0, 0, 1};
    const float outside[3] = {300, 0, 0};
    const double up[3] = {0, 1, 0};
    const double nothing[3] = {NAN, NAN, NAN};
    // The ray along the axis, the outside eye's missing ray and the NaN direction all give an
    // all-zero point, even with a light on the wall and 500 added.
    for (const GridPoint& open : {tunnelGridPoint(eye, axis, onWall, 500.0f), tunnelGridPoint(outside, up, onWall, 500.0f),
                                  tunnelGridPoint(eye, nothing, onWall, 500.0f)}) {
        EXPECT_EQ(open.u, 0);
        EXPECT_EQ(open.v, 0);
        EXPECT_EQ(open.w, 0);
    }
    // Nearly parallel: a huge distance saturates, the level falls to 0.
    const double almost[3] = {1e-9, 0, 1};
    g = tunnelGridPoint(eye, almost, far, 0.0f);
    EXPECT_EQ(g.w, 0);
    // u saturates at the largest int.
    EXPECT_EQ(g.u, 2147483647);
}

}  // namespace
