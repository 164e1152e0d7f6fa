// Tests of the grid texture mapper: span and block stepping, the whole-frame
// fill, the clut and camera-path readers (also on damaged files) and the
// camera rays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/grid.h"
#include "effects/parts.h"
#include "engine/fatal.h"
#include "engine/state.h"
#include "support/mutate.h"
#include "support/test_support.h"

namespace {

// Texel (c, r) = c, clut entry texel * 256 + level = texel | level << 8: a
// pixel tells which texel column and which level it was drawn from.
struct GridFixture : ::testing::Test {
    std::vector<std::uint8_t> texture = std::vector<std::uint8_t>(65536);
    std::vector<Pixel15> clut = std::vector<Pixel15>(65536);
    std::vector<Pixel15> frame = std::vector<Pixel15>(320 * 240, 0xFFFF);
    void SetUp() override
    {
        pyx_setFatalThrows(true);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c)
                texture[r * 256 + c] = static_cast<std::uint8_t>(c ^ (r == 0 ? 0 : r * 37));
        for (int i = 0; i < 65536; ++i)
            clut[i] = static_cast<Pixel15>((i >> 8) | ((i & 255) << 8));
        E.frameBuffer = frame.data();
    }
    int texelAt(int x, int y) const { return frame[y * 320 + x] & 255; }
    int levelAt(int x, int y) const { return frame[y * 320 + x] >> 8; }
};

TEST_F(GridFixture, SpanStepsAndWraps)
{
    struct Case {
        std::int32_t u, du, w, dw;
        int texels[8];
        int levels[8];
    } cases[] = {
        // 2048 (8 texels) over 8 pixels: one texel per pixel.
        {0, 256, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // A step of 32 (256 over the block): the same texel across the span.
        {5 * 256, 32, 0, 0, {5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Coordinates wrap around the texture; negative ones too.
        {254 * 256, 256, 0, 0, {254, 255, 0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-256, -256, 0, 0, {255, 254, 253, 252, 251, 250, 249, 248}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // A negative level wraps: -256 is level 255.
        {0, 0, -256, 256, {0, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        Pixel15 out[8];
        drawSpan8(out, texture.data(), clut.data(), c.u, 0, c.w, c.du, 0, c.dw);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(out[k] & 255, c.texels[k]) << "u " << c.u << " pixel " << k;
            EXPECT_EQ(out[k] >> 8, c.levels[k]) << "w " << c.w << " pixel " << k;
        }
    }
    // The row comes from bits 8..15 of v: row 1 of the texture.
    Pixel15 out[8];
    drawSpan8(out, texture.data(), clut.data(), 0, 256 + 255, 0, 256, 0, 0);
    EXPECT_EQ(out[3] & 255, 3 ^ 37);
}

TEST_F(GridFixture, BlockStepsTruncateTowardZero)
{
    Grid g{};
    // Across: 2048 per column is one texel a pixel; down: rows 0..7 step the
    // level by 7 / 8 = 0 (difference below 8), so every row has the same level.
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i)
            g.at(i, j) = GridPoint{i * 2048, 0, 5 * 256 + j * 7};
    drawGrid(g, texture.data(), clut.data());
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ(texelAt(x, 0), x & 255) << x;
    EXPECT_EQ(levelAt(0, 0), 5);
    EXPECT_EQ(levelAt(0, 7), 5);
    // A negative step truncates toward zero too: -7 / 8 is 0.
    g.at(0, 1).w = 5 * 256 - 7;
    drawGrid(g, texture.data(), clut.data());
    EXPECT_EQ(levelAt(3, 7), 5);
    // Larger steps: from level 0 to level 8 (2048) over the block.
    g.at(0, 0) = GridPoint{0, 0, 0};
    g.at(1, 0) = GridPoint{0, 0, 0};
    g.at(0, 1) = GridPoint{0, 0, 2048};
    g.at(1, 1) = GridPoint{0, 0, 2048};
    drawGrid(g, texture.data(), clut.data());
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(levelAt(4, y), y) << y;
    // Every pixel of the frame was written, none beyond it.
    for (Pixel15 p : frame)
        ASSERT_NE(p, 0xFFFF);
}

TEST_F(GridFixture, LargeCornerValuesDoNotOverflowTheSteps)
{
    Grid g{};
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i)
            g.at(i, j) = GridPoint{(i & 1) ? 2147483647 : -2147483647 - 1, 0, 0};
    drawGrid(g, texture.data(), clut.data());  // must not trip the sanitizers
    EXPECT_EQ(texelAt(0, 0), 0);               // -2^31: bits 8..15 are 0
}

TEST(GridFiles, ClutIsReadLittleEndianAndChecked)
{
    pyx_setFatalThrows(true);
    const std::string dir = testsupport::makeTempDir("clut");
    std::string bytes;
    for (int i = 0; i < 65536; ++i) {
        const int v = (i * 7) & 0x7FFF;
        bytes += static_cast<char>(v & 255);
        bytes += static_cast<char>(v >> 8);
    }
    testsupport::writeFile(dir + "/a.dat", bytes);
    std::vector<Pixel15> clut(65536);
    readClut(clut.data(), (dir + "/a.dat").c_str());
    EXPECT_EQ(clut[1], 7);
    EXPECT_EQ(clut[65535], (65535 * 7) & 0x7FFF);

    struct Bad {
        std::string file;
        std::string message;
    } bad[] = {
        {dir + "/missing.dat", "unable to open clut file\n"},
        {dir + "/short.dat", "clut file too short - " + dir + "/short.dat\n"},
    };
    testsupport::writeFile(dir + "/short.dat", bytes.substr(0, 131071));
    for (const Bad& b : bad) {
        try {
            readClut(clut.data(), b.file.c_str());
            ADD_FAILURE() << b.file;
        } catch (const FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

std::string floats(const std::vector<float>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

TEST(GridFiles, CameraPathKeepsOnlyTheRecordsItHas)
{
    pyx_setFatalThrows(true);
    const std::string dir = testsupport::makeTempDir("mvt");
    std::vector<float> two = {2.0f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    struct Case {
        std::string name;
        std::string bytes;
        int count;  // 0: fatal
    } cases[] = {
        {"two.mvt", floats(two), 2},
        {"fraction.mvt", floats({2.9f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0}), 2},
        // Says 5, holds 2 and a part of a third.
        {"short.mvt", floats({5.0f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 2},
        {"huge.mvt", floats({1e30f, 1, 2, 3, 4, 5, 6, 7}), 1},
        {"zero.mvt", floats({0.0f, 1, 2, 3, 4, 5, 6, 7}), 0},
        {"nan.mvt", floats({std::nanf(""), 1, 2, 3, 4, 5, 6, 7}), 0},
        {"negative.mvt", floats({-3.0f, 1, 2, 3, 4, 5, 6, 7}), 0},
        {"partial.mvt", floats({3.0f, 1, 2, 3}), 0},
        {"empty.mvt", "", 0},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(dir + "/" + c.name, c.bytes);
        float* records = nullptr;
        int count = -1;
        try {
            readCameraPath(&records, &count, (dir + "/" + c.name).c_str());
            ASSERT_NE(c.count, 0) << c.name << " should be refused";
            EXPECT_EQ(count, c.count) << c.name;
            EXPECT_EQ(records[0], 1.0f);
            EXPECT_EQ(records[7 * count - 1], static_cast<float>(7 * count)) << c.name;
            std::free(records);
        } catch (const FatalError& e) {
            EXPECT_EQ(c.count, 0) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos);
        }
    }
    try {
        float* records;
        int count;
        readCameraPath(&records, &count, (dir + "/nowhere.mvt").c_str());
        ADD_FAILURE();
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("fopen failure - "), std::string::npos);
    }
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(CameraRays, CornersAreUnitRaysWalkedShortOfTheFarCorners)
{
    // Eye at the origin, target along the file's -y (ray component 2).
    const float record[7] = {0, 0, 0, 0, -100, 0, 0};
    const CameraRays rays = castCameraRays(record);
    for (const auto& c : rays.corner)
        EXPECT_NEAR(std::sqrt(dot(c, c)), 1.0, 1e-12);
    // The four corners span the screen symmetrically about the view axis.
    const double* tl = rays.corner[0];
    const double* br = rays.corner[3];
    EXPECT_NEAR(tl[0], -br[0], 1e-6);
    EXPECT_NEAR(tl[1], -br[1], 1e-6);
    EXPECT_NEAR(tl[2], br[2], 1e-6);
    // The last row and column stop one step short of the bottom right corner.
    double last[3] = {0, 0, 0};
    int visited = 0;
    walkCameraRays(rays, [&](int i, int j, const double* d) {
        ++visited;
        if (i == 40 && j == 30)
            std::memcpy(last, d, sizeof last);
        if (i == 0 && j == 0) {
            EXPECT_EQ(std::memcmp(d, rays.corner[0], sizeof last), 0);
        }
    });
    EXPECT_EQ(visited, kGridPoints);
    for (int a = 0; a < 3; ++a) {
        const double left = rays.corner[1][a] - rays.leftStep[a];
        const double right = rays.corner[3][a] - rays.rightStep[a];
        EXPECT_NEAR(last[a], left + 40.0 * (right - left) / 41.0, 1e-9) << a;
    }
}

TEST(CameraRays, DegenerateCamerasGiveFiniteRays)
{
    const float cases[][7] = {
        {10, 20, 30, 10, 20, 30, 0},   // eye at its target
        {0, 0, 0, 0, 0, 50, 0},        // straight along ray component 1 (file z)
        {0, 0, 0, 0, 0, -50, 0},
        {5, 5, 5, 5, 5, 5.0001f, 0},   // tiny distance
    };
    for (const auto& rec : cases) {
        const CameraRays rays = castCameraRays(rec);
        for (const auto& c : rays.corner)
            for (double v : c)
                EXPECT_TRUE(std::isfinite(v));
    }
    // Looking along component 1: pitch 90, so the centre of the view is the
    // component 1 axis (the mean of the corners points along it).
    const CameraRays up = castCameraRays(cases[1]);
    double centre[3] = {0, 0, 0};
    for (const auto& c : up.corner)
        for (int a = 0; a < 3; ++a)
            centre[a] += c[a] / 4;
    EXPECT_NEAR(std::fabs(centre[1]) / std::sqrt(dot(centre, centre)), 1.0, 1e-5)
        << centre[0] << " " << centre[1] << " " << centre[2];
}

TEST(GridTrunc, SaturatesAndMapsNaNToZero)
{
    EXPECT_EQ(pyx_truncToInt(2.9), 2);
    EXPECT_EQ(pyx_truncToInt(-2.9), -2);
    EXPECT_EQ(pyx_truncToInt(1e30), 2147483647);
    EXPECT_EQ(pyx_truncToInt(-1e30), -2147483647 - 1);
    EXPECT_EQ(pyx_truncToInt(std::nan("")), 0);
    EXPECT_EQ(pyx_truncToInt(INFINITY), 2147483647);
}

// Damaged copies of a clut, a camera path and a light file (the tunnel's
// three files). A file either stops with its reader's message or is read
// exactly: a whole clut, or the whole records the file holds, never more.
// The records read are then flown as the sphere and the tunnel fly them and
// drawn through the clut: whatever numbers a damaged path holds, the grid
// points stay in range and nothing is read outside the tables.
TEST_F(GridFixture, DamagedClutsAndPathsReadOrStopCleanly)
{
    const std::string dir = testsupport::makeTempDir("gridmut");
    constexpr int records = 8, lightFloats = 12;
    std::string goodClut;
    for (int i = 0; i < 65536; ++i) {
        const int v = (i * 13) & 0x7FFF;
        goodClut += static_cast<char>(v & 255);
        goodClut += static_cast<char>(v >> 8);
    }
    std::vector<float> path = {static_cast<float>(records)}, lights = {static_cast<float>(records)};
    for (int k = 0; k < records; ++k) {
        const float y = -20.0f * static_cast<float>(k);
        for (float v : {10.0f, y, 5.0f, 12.0f, y - 100.0f, 4.0f, 10.0f * static_cast<float>(k)})
            path.push_back(v);
        for (int n = 0; n < 4; ++n)
            for (float v : {40.0f * static_cast<float>(n) - 60.0f, y - 50.0f, 30.0f})
                lights.push_back(v);
    }
    struct File {
        const char* name;
        std::string good;
        int floatsPerRecord;  // 0: the clut
    } files[] = {{"a.dat", goodClut, 0}, {"a.mvt", floats(path), kPathRecordFloats},
                 {"a.lgt", floats(lights), lightFloats}};
    for (const File& f : files)
        testsupport::writeFile(dir + "/" + f.name, f.good);

    std::mt19937 rng(77);
    const int count = testsupport::mutationCount(300);
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const File& target = files[i % 3];
        std::string bytes = target.good;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
            testsupport::damage(bytes, rng, target.floatsPerRecord ? 4 : 0);
        const std::string name = dir + "/" + target.name;
        testsupport::writeFile(name, bytes);

        float* read[2] = {nullptr, nullptr};
        int counts[2] = {0, 0};
        try {
            readClut(clut.data(), (dir + "/a.dat").c_str());
            readCameraPath(&read[0], &counts[0], (dir + "/a.mvt").c_str());
            readCountedRecords(&read[1], &counts[1], (dir + "/a.lgt").c_str(), lightFloats);
        } catch (const FatalError& e) {
            ++stopped;
            const std::string text = e.what();
            if (target.floatsPerRecord == 0)
                EXPECT_NE(text.find("clut file too short - " + name), std::string::npos) << text;
            else
                EXPECT_NE(text.find("file without records - " + name), std::string::npos) << text;
            std::free(read[0]);
            testsupport::writeFile(name, target.good);
            continue;
        }
        if (target.floatsPerRecord == 0) {
            ASSERT_GE(bytes.size(), 131072u);
            EXPECT_EQ(std::memcmp(clut.data(), bytes.data(), 131072), 0);
        } else {
            const int got = counts[target.floatsPerRecord == kPathRecordFloats ? 0 : 1];
            const float* data = read[target.floatsPerRecord == kPathRecordFloats ? 0 : 1];
            const std::size_t recordBytes = 4 * static_cast<std::size_t>(target.floatsPerRecord);
            ASSERT_GE(got, 1);
            ASSERT_LE(static_cast<std::size_t>(got), (bytes.size() - 4) / recordBytes);
            EXPECT_EQ(std::memcmp(data, bytes.data() + 4, static_cast<std::size_t>(got) * recordBytes), 0);
        }

        Grid grid{};
        for (int k = 0; k < counts[0]; ++k) {
            const float* record = read[0] + k * kPathRecordFloats;
            const float* lamps = read[1] + (k < counts[1] ? k : counts[1] - 1) * lightFloats;
            float eye[3], light[4][3];
            pyx_pathEye(record, eye);
            for (int n = 0; n < 4; ++n)
                pyx_pathEye(lamps + 3 * n, light[n]);
            walkCameraRays(castCameraRays(record), [&](int u, int v, const double* ray) {
                const GridPoint ball = sphereGridPoint(eye, ray);
                const GridPoint tube = tunnelGridPoint(eye, ray, light, 1000.0f);
                ASSERT_TRUE(ball.w >= 0 && ball.w <= 128 * 256) << ball.w;
                ASSERT_TRUE(tube.w >= 0 && tube.w <= 48128) << tube.w;
                grid.at(u, v) = tube;
            });
        }
        drawGrid(grid, texture.data(), clut.data());
        std::free(read[0]);
        std::free(read[1]);
        testsupport::writeFile(name, target.good);
    }
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, count);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
