// Wireframe lines: brighten, the clipped integer line, fogged row runs and
// outlines of clipped faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/fatal.h"
#include "raster/raster.h"
#include "support/memory_scene.h"

using testsupport::MemoryScene;
using testsupport::TestFrame;
using testsupport::vtx;

namespace {

class Line : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
    }
};

std::vector<std::pair<int, int>> lit(TestFrame& f, Pixel15 bg = 0)
{
    std::vector<std::pair<int, int>> r;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            if (f.at(x, y) != bg)
                r.push_back({x, y});
    return r;
}

TEST_F(Line, IntegerLinesExcludeTheirEndPoint)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    std::vector<Case> cases = {
        {"horizontal", 0, 0, 10, 0, {}},
        {"vertical", 0, 0, 0, 10, {}},
        {"equal points", 5, 5, 5, 5, {}},
        {"diagonal backwards", 4, 4, 0, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"ends on viewYMax: cut to viewYMax - 1", 3, 36, 3, 40, {{3, 36}, {3, 37}, {3, 38}}},
        {"wholly above", 0, -5, 10, -1, {}},
    };
    for (int x = 0; x < 10; ++x)
        cases[0].pixels.push_back({x, 0});
    for (int y = 0; y < 10; ++y)
        cases[1].pixels.push_back({0, y});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(48, 40);
        pyx_drawLineAdd(c.x0, c.y0, c.x1, c.y1);
        auto got = lit(f);
        std::sort(got.begin(), got.end(), [](auto a, auto b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
        auto want = c.pixels;
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
        EXPECT_EQ(got, want);
        for (auto [x, y] : got)
            EXPECT_EQ(f.at(x, y), 0x0C63);
    }
}

TEST_F(Line, BrightenSaturatesEachChannel)
{
    struct Case {
        Pixel15 before, after;
    };
    for (Case c : {Case{0x7FFF, 0x7FFF}, Case{(30 << 10) | (1 << 5) | 29, (31 << 10) | (4 << 5) | 31},
                   Case{0x8000, 0x7C63}}) {
        TestFrame f(8, 8, c.before);
        pyx_drawLineAdd(0, 0, 1, 0);
        EXPECT_EQ(f.at(0, 0), c.after);
        EXPECT_EQ(f.at(1, 0), c.before);
    }
}

// The brighten rule written out: each channel plus k, limited to 31, red
// taken as p >> 10.
Pixel15 brightened(int p, int k)
{
    const int r = std::min((p >> 10) + k, 31), g = std::min(((p >> 5) & 31) + k, 31), b = std::min((p & 31) + k, 31);
    return static_cast<Pixel15>((r << 10) + (g << 5) + b);
}

TEST_F(Line, EveryPixelValueIsBrightenedByTheRule)
{
    // All 65536 values once each, one line a row, intensities taking turns
    // (the last two intensities' tables are kept, a third replaces one).
    for (const int k : {2, 3, 2, 0, 31, 3, 40, 1}) {
        SCOPED_TRACE(k);
        E.wireIntensity = k;
        TestFrame f(257, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                f.at(x, y) = static_cast<Pixel15>(y * 256 + x);
        for (int y = 0; y < 256; ++y)
            pyx_drawLineAdd(0, y, 256, y);
        int wrong = 0;
        for (int p = 0; p < 65536; ++p)
            wrong += f.at(p & 255, p >> 8) != brightened(p, k);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Line, WireEdgeBrightensWhatItsThreeLinesBrighten)
{
    // Edges in every direction, short and long, on and next to the viewport's
    // edges, with end points whose truncation moves differently by one pixel
    // (just below a whole number, just below zero), equal end points.
    struct Edge {
        float ax, ay, bx, by;
    };
    const Edge edges[] = {
        {10.2f, 10.7f, 50.9f, 20.1f},    {50.9f, 20.1f, 10.2f, 10.7f},  {30.0f, 5.0f, 33.5f, 60.2f},
        {33.5f, 60.2f, 30.0f, 5.0f},     {5.5f, 50.5f, 60.5f, 5.5f},    {40.0f, 40.0f, 40.0f, 40.0f},
        {0.0f, 0.0f, 62.0f, 0.0f},       {0.0f, 0.0f, 0.0f, 46.0f},     {62.9f, 46.9f, 0.0f, 30.0f},
        {63.0f, 10.0f, 20.0f, 47.0f},    {10.0f, 47.5f, 60.0f, 47.5f},  {-0.5f, 12.0f, 30.0f, 20.0f},
        {0.99999994f, 3.0f, 25.0f, 9.0f}, {12.0f, 0.99999994f, 20.0f, 30.0f}, {-30.0f, -20.0f, 90.0f, 70.0f},
        {20.25f, 30.75f, 21.5f, 31.25f}, {61.0f, 2.0f, 1.0f, 45.0f},    {5.0f, 44.999996f, 55.0f, 44.999996f},
    };
    std::vector<Pixel15> background(64 * 48);
    for (std::size_t i = 0; i < background.size(); ++i)
        background[i] = static_cast<Pixel15>(i * 2654435761u >> 13);
    for (const int k : {2, 3}) {
        E.wireIntensity = k;
        for (const bool narrow : {false, true}) {
            TestFrame edge(64, 48), lines(64, 48);
            for (TestFrame* f : {&edge, &lines}) {
                std::copy(background.begin(), background.end(), &f->at(0, 0));
                if (narrow) {
                    E.viewXMin = 3.0f;
                    E.viewYMin = 2.0f;
                    E.viewXMax = 61.0f;
                    E.viewYMax = 45.0f;
                }
            }
            for (const Edge& e : edges) {
                E.frameBuffer = &edge.at(0, 0);
                pyx_drawWireEdge(e.ax, e.ay, e.bx, e.by);
                E.frameBuffer = &lines.at(0, 0);
                pyx_drawLineAdd(static_cast<int>(1.0f + e.ax), static_cast<int>(e.ay), static_cast<int>(1.0f + e.bx),
                                static_cast<int>(e.by));
                pyx_drawLineAdd(static_cast<int>(e.ax), static_cast<int>(e.ay), static_cast<int>(e.bx),
                                static_cast<int>(e.by));
                pyx_drawLineAdd(static_cast<int>(e.ax), static_cast<int>(e.ay + 1.0f), static_cast<int>(e.bx),
                                static_cast<int>(e.by + 1.0f));
                int diff = 0;
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x)
                        diff += edge.at(x, y) != lines.at(x, y);
                EXPECT_EQ(diff, 0) << "intensity " << k << (narrow ? ", narrow viewport" : "") << ", edge from "
                                   << e.ax << "," << e.ay << " to " << e.bx << "," << e.by;
            }
            EXPECT_TRUE(edge.guardIntact());
        }
    }
}

TEST_F(Line, LineClippedAtTheViewportEdgesStaysInside)
{
    TestFrame f(64, 64);
    E.viewXMin = 10;
    E.viewYMin = 10;
    E.viewXMax = 50;
    E.viewYMax = 50;
    pyx_drawLineAdd(-100, -90, 200, 210);
    auto px = lit(f);
    ASSERT_FALSE(px.empty());
    for (auto [x, y] : px) {
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 50);
        EXPECT_GE(y, 10);
        EXPECT_LT(y, 50);
        // y = x + 10, whose bottom cut point moves up one row to 49 at x 40
        EXPECT_TRUE(y - x == 10 || y - x == 9) << x << "," << y;
    }
}

TEST_F(Line, RunsJoinRowsAndDrawUpwardSegmentsFromTheirUpperEnd)
{
    // Down the screen: one pixel on the first row, then the run from the
    // previous row's column to this one's.
    TestFrame f(32, 32);
    pyx_drawLineRuns(2.0f, 2.0f, 10.0f, 4.0f);
    // rows 2, 3: x = 2 then 6
    EXPECT_EQ(lit(f), (std::vector<std::pair<int, int>>{{2, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}));
    // Up the screen: the same pixels as the segment given downwards.
    for (auto seg : {std::array<float, 4>{10.0f, 4.0f, 2.0f, 2.0f}, std::array<float, 4>{3.3f, 20.7f, 17.2f, 1.4f},
                     std::array<float, 4>{25.0f, 30.0f, 24.5f, 0.5f}}) {
        TestFrame down(32, 32), up(32, 32);
        E.frameBuffer = &down.at(0, 0);
        pyx_drawLineRuns(seg[2], seg[3], seg[0], seg[1]);
        E.frameBuffer = &up.at(0, 0);
        pyx_drawLineRuns(seg[0], seg[1], seg[2], seg[3]);
        EXPECT_EQ(lit(up), lit(down));
        EXPECT_GT(lit(up).size(), 2u);
    }
}

TEST_F(Line, FogLineNeverWritesOutsideTheFrame)
{
    TestFrame f(64, 48);
    E.wireIntensity = 31;
    // Visible in the middle, both ends far outside the frame on every side.
    pyx_drawFogLine(-500.0f, -300.0f, 600.0f, 400.0f);
    pyx_drawFogLine(-500.0f, 20.3f, 600.0f, 21.7f);
    pyx_drawFogLine(30.2f, -900.0f, 31.9f, 900.0f);
    EXPECT_TRUE(f.guardIntact());
    EXPECT_GT(f.countNot(0), 0);
    // A line wholly outside the shrunken viewport draws nothing.
    TestFrame g(64, 48);
    pyx_drawFogLine(0.5f, 0.2f, 60.0f, 0.9f);
    EXPECT_EQ(g.countNot(0), 0);
}

TEST_F(Line, FogLineDrawsThreePassesApart)
{
    TestFrame f(64, 64);
    E.wireOffset = 2.0f;  // wide enough to tell the passes apart
    pyx_drawFogLine(20.0f, 10.0f, 20.0f, 30.0f);
    for (int y = 10; y < 30; ++y) {
        EXPECT_EQ(f.at(18, y), 0x0C63) << y;
        EXPECT_EQ(f.at(20, y), 0x0C63) << y;
        EXPECT_EQ(f.at(22, y), 0x0C63) << y;
        EXPECT_EQ(f.at(21, y), 0) << y;
    }
}

TEST_F(Line, NearClippedOutlineIncludesTheNearPlaneEdge)
{
    TestFrame f(320, 240);
    E.focalLength = 100.0f;
    MemoryScene scene;
    std::vector<Vertex> vs = {vtx(0, 0, 0), vtx(0, 0, 0), vtx(0, 0, 0)};
    float cam[3][3] = {{-2, 1, 4}, {2, 1, 4}, {0, 1, -4}};
    for (int i = 0; i < 3; ++i) {
        vs[i].camX = cam[i][0];
        vs[i].camY = cam[i][1];
        vs[i].camZ = cam[i][2];
    }
    scene.addMaterial(0);
    scene.addMesh(vs, {{0, 1, 2, 0}});
    scene.finish();
    pyx_faceWire(scene.faces(0));
    // The near-plane edge joins the two cut points at z = 1: camera x from
    // -1.25 to 1.25... both at screen y = 120 + 100 x 1 / 1 = 220.
    int onNearEdge = 0;
    for (int x = 60; x < 260; ++x)
        onNearEdge += f.at(x, 220) != 0;
    EXPECT_GT(onNearEdge, 100);
}

}  // namespace
