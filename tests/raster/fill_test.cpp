// Fill routines on known triangles: coverage rules, texel addressing,
// wrap-around, masks, additive blending, perspective pieces and fog levels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/fatal.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "support/memory_scene.h"

using testsupport::sv;
using testsupport::TestFrame;
using testsupport::TextureSlots;

namespace {

// Every case runs with the plain span loops and, where the processor has
// them, with the eight-pixel loops.
class Fill : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        saved = raster::wideSpans;
        raster::wideSpans = GetParam() && raster::haveAvx2();
    }
    void TearDown() override { raster::wideSpans = saved; }
    bool saved = false;
};

// A texel that names its own column and row (row modulo 128).
Pixel15 code(int u, int v) { return static_cast<Pixel15>(u + 256 * (v & 127)); }

void fillCoded(TextureSlots& t, int slot)
{
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            t.texel(slot, u, v) = code(u, v);
}

using FillFn = void (*)(Vertex*, Vertex*, Vertex*);

void fill(FillFn fn, Vertex a, Vertex b, Vertex c) { fn(&a, &b, &c); }

// Columns of row y that differ from bg, as [first, last] (or {-1, -1}).
std::pair<int, int> rowExtent(TestFrame& f, int y, Pixel15 bg)
{
    int first = -1, last = -1;
    for (int x = 0; x < f.w; ++x)
        if (f.at(x, y) != bg) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

TEST_P(Fill, FlatCoverageFollowsTheEdgeRules)
{
    struct Case {
        const char* name;
        float v[3][2];
        // expected [left, right) of row y, or left >= right for nothing
        int (*left)(int), (*right)(int);
        int rows;
    };
    const Case cases[] = {
        {"right triangle", {{0, 0}, {0, 10}, {10, 10}}, [](int) { return 0; }, [](int y) { return y; }, 10},
        {"flat top", {{0, 0}, {5, 10}, {10, 0}}, [](int y) { return y / 2; }, [](int y) { return 10 - (y + 1) / 2; }, 10},
        {"flat bottom", {{5, 0}, {0, 10}, {10, 10}}, [](int y) { return 5 - (y + 1) / 2; }, [](int y) { return 5 + y / 2; }, 10},
        {"opposite winding", {{0, 0}, {10, 10}, {0, 10}}, [](int) { return 0; }, [](int) { return 0; }, 10},
        {"one row", {{0, 5}, {10, 5}, {20, 5}}, [](int) { return 0; }, [](int) { return 0; }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(32, 32);
        E.flatColor = 0x1234;
        fill(pyx_fillFlat, sv(c.v[0][0], c.v[0][1]), sv(c.v[1][0], c.v[1][1]), sv(c.v[2][0], c.v[2][1]));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool in = y < c.rows && x >= c.left(y) && x < c.right(y);
                ASSERT_EQ(f.at(x, y), in ? 0x1234 : 0) << "x " << x << " y " << y;
            }
    }
}

TEST_P(Fill, NeverWritesTheViewportMaximumColumnOrRow)
{
    TestFrame f(64, 64);
    E.viewXMax = 40;
    E.viewYMax = 30;
    E.flatColor = 0x7FFF;
    fill(pyx_fillFlat, sv(20, 0), sv(20, 30), sv(40, 30));
    fill(pyx_fillFlat, sv(20, 0), sv(40, 30), sv(40, 0));
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(f.at(40, y), 0) << y;
    EXPECT_EQ(f.at(39, 29), 0x7FFF);
    EXPECT_EQ(rowExtent(f, 29, 0), std::make_pair(20, 39));
    EXPECT_EQ(rowExtent(f, 30, 0), std::make_pair(-1, -1));
}

// The triangle (0,0), (0,16), (16,16) with texture coordinates equal to the
// screen position plus an offset: pixel (x, y) shows texel (x + du, y).
TEST_P(Fill, AffineAndPerspectiveAddressTexelsWithWrapAround)
{
    struct Case {
        const char* name;
        FillFn fn;
        float du;
        int shift;  // texel column of pixel x is (x + shift) & 255
    };
    const Case cases[] = {
        {"affine", pyx_fillTexture, 0, 0},
        {"affine, u + 256 samples as u", pyx_fillTexture, 256, 0},
        {"affine, u - 1 wraps to column 255", pyx_fillTexture, -1, -1},
        {"environment", pyx_fillEnv, 0, 0},
        {"perspective at constant depth", pyx_fillPersp, 0, 0},
        {"perspective, u - 1", pyx_fillPersp, -1, -1},
    };
    TextureSlots t(1, 0);
    fillCoded(t, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(64, 64, 0x7FFF);
        E.currentTexture = &t.slots[0];
        const int size = 40;  // spans up to 39 pixels: two full pieces and a short one
        fill(c.fn, sv(0, 0, c.du, 0), sv(0, size, c.du, size), sv(size, size, size + c.du, size));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool in = y < size && x < y;
                ASSERT_EQ(f.at(x, y), in ? code((x + c.shift) & 255, y) : 0x7FFF) << "x " << x << " y " << y;
            }
    }
}

// One row of a triangle with its left edge at x = 10.5 and its right edge at
// 20.5 or 20.0 (the left edge vertical, the right edge going down-left).
TEST_P(Fill, SpanWidthRules)
{
    struct Case {
        const char* name;
        FillFn fn;
        float right;
        int first, last;
    };
    const Case cases[] = {
        {"plain, 10.5 to 20.5", pyx_fillTexture, 20.5f, 10, 19},
        {"additive, 10.5 to 20.5", pyx_fillTextureAdd, 20.5f, 10, 19},
        {"perspective, 10.5 to 20.5", pyx_fillPersp, 20.5f, 11, 20},
        {"plain, 10.5 to 20.0", pyx_fillTexture, 20.0f, 10, 18},
        {"additive, 10.5 to 20.0", pyx_fillTextureAdd, 20.0f, 10, 19},
        {"perspective, 10.5 to 20.0", pyx_fillPersp, 20.0f, 11, 19},
        {"fog, 10.5 to 20.5", pyx_fillFog, 20.5f, 10, 19},
        {"fog perspective, 10.5 to 20.5", pyx_fillFogPersp, 20.5f, 11, 20},
    };
    TextureSlots t(1, 1);
    for (int i = 0; i < 65536; ++i) {
        t.slots[0].texels[i] = 0x0421;
        t.slots[1].fogTable[i] = 0x0421;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(64, 8);
        const bool fog = c.fn == pyx_fillFog || c.fn == pyx_fillFogPersp;
        E.currentTexture = &t.slots[fog ? 1 : 0];
        fill(c.fn, sv(10.5f, 0), sv(10.5f, 2), sv(c.right, 0));
        EXPECT_EQ(rowExtent(f, 0, 0), std::make_pair(c.first, c.last));
        EXPECT_TRUE(f.guardIntact());
    }
}

TEST_P(Fill, MaskLetsColourThroughWhereverTheMaskIsNotZero)
{
    TextureSlots t(2, 0);
    fillCoded(t, 0);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            t.texel(1, u, v) = ((u + v) & 1) ? 0x8000 : 0x0000;
    for (FillFn fn : {pyx_fillTextureMask, pyx_fillPerspMask}) {
        TestFrame f(32, 32, 0x1111);
        E.currentTexture = &t.slots[0];
        E.secondTexture = &t.slots[1];
        fill(fn, sv(0, 0), sv(0, 20, 0, 20), sv(20, 20, 20, 20));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < y; ++x)
                ASSERT_EQ(f.at(x, y), ((x + y) & 1) ? code(x, y) : 0x1111) << x << "," << y;
    }
}

TEST_P(Fill, AdditiveFillsSaturatePerChannel)
{
    struct Case {
        const char* name;
        Pixel15 frame, tex1, tex2, expect;
    };
    const Case cases[] = {
        {"over white stays white", 0x7FFF, 0x4210, 0x0000, 0x7FFF},
        {"black texture changes nothing", 0x1234, 0x0000, 0x0000, 0x1234},
        {"channels add", 0x0421, 0x0421, 0x0000, 0x0842},
        {"green clamps alone", 0x0020, 0x03E0, 0x0000, 0x03E0},
    };
    TextureSlots t(2, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 65536; ++i) {
            t.slots[0].texels[i] = c.tex1;
            t.slots[1].texels[i] = c.tex2;
        }
        for (FillFn fn : {pyx_fillTextureAdd, pyx_fillEnvAdd, pyx_fillPerspAdd}) {
            TestFrame f(32, 32, c.frame);
            E.currentTexture = &t.slots[0];
            fill(fn, sv(0, 0), sv(0, 20, 0, 20), sv(20, 20, 20, 20));
            EXPECT_EQ(f.at(5, 10), c.expect);
            EXPECT_EQ(f.at(15, 10), c.frame);
        }
    }
    // Texture plus environment: the first texture replaces, the second adds.
    for (int i = 0; i < 65536; ++i) {
        t.slots[0].texels[i] = 0x0421;
        t.slots[1].texels[i] = 0x7C00;
    }
    TestFrame f(32, 32, 0x03E0);
    E.currentTexture = &t.slots[0];
    E.secondTexture = &t.slots[1];
    fill(pyx_fillTextureEnvAdd, sv(0, 0), sv(0, 20, 0, 20), sv(20, 20, 20, 20));
    EXPECT_EQ(f.at(5, 10), 0x7C21);
}

// A row receding from depth 1 to depth 4: at the start of every 16-pixel
// piece the texel is the exact perspective one; inside a piece it ramps.
TEST_P(Fill, PerspectivePiecesStartOnTheExactTexel)
{
    TextureSlots t(1, 0);
    fillCoded(t, 0);
    TestFrame f(160, 8);
    E.currentTexture = &t.slots[0];
    fill(pyx_fillPersp, sv(0, 0, 0, 0, 1), sv(0, 4, 0, 0, 1), sv(128, 0, 255, 0, 4));
    auto exactU = [](int x) {
        const double oz = 1.0 + (0.25 - 1.0) * x / 128.0;
        const double uz = (255.0 / 4.0) * x / 128.0;
        return uz / oz;
    };
    for (int x = 0; x < 128; x += 16) {
        const double u = exactU(x);
        if (u - std::floor(u) < 0.01 || u - std::floor(u) > 0.99)
            continue;
        EXPECT_EQ(f.at(x, 0), code(static_cast<int>(std::floor(u)), 0)) << x;
    }
    for (int x = 1; x < 128; ++x)
        EXPECT_GE(f.at(x, 0), f.at(x - 1, 0)) << x;
    // An affine fill of the same row is visibly different in the middle.
    EXPECT_GT(std::fabs(exactU(64) - 127.5), 40.0);
}

TEST_P(Fill, FogLevelsRampAcrossTheSpan)
{
    TextureSlots t(0, 1);
    RawTexture& tex = t.slots[0];
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            tex.texels8[v * 256 + u] = static_cast<std::uint8_t>(u + 1);
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < 256; ++j)
            tex.fogTable[c * 256 + j] = static_cast<Pixel15>(((c & 0x7F) << 8) | j);
    struct Case {
        const char* name;
        FillFn fn;
        float rightFog;
        int levelStep;
    };
    const Case cases[] = {
        {"affine, 0 to 100 over 10 pixels", pyx_fillFog, 100.0f, 10},
        {"perspective, 0 to 100", pyx_fillFogPersp, 100.0f, 10},
        {"step below 1/256 level per pixel is 0", pyx_fillFog, 0.03f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(32, 8, 0x7FFF);
        E.currentTexture = &tex;
        Vertex a = sv(0, 0, 0, 0), b = sv(0, 2, 0, 0), r = sv(10, 0, 10, 0);
        a.fog = b.fog = 0;
        r.fog = c.rightFog;
        c.fn(&a, &b, &r);
        for (int i = 0; i < 10; ++i) {
            const Pixel15 p = f.at(i, 0);
            EXPECT_EQ(p & 255, i * c.levelStep) << i;
            EXPECT_EQ(p >> 8, i + 1) << i;  // the index texel of column i
        }
    }
}

// A rectangle from x = 10.5 to the viewport's right edge, as two triangles
// clipped there. The plain width rule leaves the last pixel of a span that
// starts part-way into a pixel to the span on its right; at the viewport's
// edge there is none, so that column is drawn by the span that reaches it,
// and nothing else changes: the same rectangle inside a wider viewport
// draws every other pixel the same.
TEST(ViewportEdge, PlainSpansReachTheViewportsLastColumn)
{
    pyx_resetEngineState();
    pyx_setFatalThrows(true);
    const bool savedWide = raster::wideSpans, savedWidest = raster::widestSpans;
    struct Loops {
        const char* name;
        bool wide, widest, available;
    };
    const Loops loops[] = {
        {"plain loops", false, false, true},
        {"eight-pixel loops", true, false, raster::haveAvx2()},
        {"rows side by side", true, true, raster::haveAvx2() && raster::haveAvx512()},
    };
    struct Case {
        const char* name;
        FillFn fn;
        bool fog;
    };
    const Case cases[] = {
        {"texture", pyx_fillTexture, false},
        {"environment", pyx_fillEnv, false},
        {"masked", pyx_fillTextureMask, false},
        {"fog", pyx_fillFog, true},
    };
    // Slot 0 coded, slot 1 a mask that lets everything through, slot 2 fog.
    TextureSlots t(2, 1);
    fillCoded(t, 0);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            t.texel(1, u, v) = 0x8000;
            t.slots[2].texels8[v * 256 + u] = static_cast<std::uint8_t>(u);
        }
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < 256; ++j)
            t.slots[2].fogTable[c * 256 + j] = static_cast<Pixel15>(0x4000 | c);
    for (const Loops& l : loops) {
        if (!l.available)
            continue;
        raster::wideSpans = l.wide;
        raster::widestSpans = l.widest;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(l.name) + ", " + c.name);
            const auto draw = [&] {
                E.currentTexture = &t.slots[c.fog ? 2 : 0];
                E.secondTexture = &t.slots[1];
                fill(c.fn, sv(10.5f, 0, 10.5f, 3), sv(10.5f, 16, 10.5f, 19), sv(64, 16, 64, 19));
                fill(c.fn, sv(10.5f, 0, 10.5f, 3), sv(64, 16, 64, 19), sv(64, 0, 64, 3));
            };
            TestFrame wide(80, 16, 0x7FFF);
            draw();
            TestFrame edge(64, 16, 0x7FFF);
            draw();
            EXPECT_TRUE(edge.guardIntact());
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 63; ++x)
                    ASSERT_EQ(edge.at(x, y), wide.at(x, y)) << "x " << x << " y " << y;
                // Inside the wider viewport the rule leaves x = 63 to a span
                // to its right; at the edge it is drawn, one step of the
                // span's texture further on.
                EXPECT_EQ(wide.at(63, y), 0x7FFF) << y;
                ASSERT_NE(edge.at(63, y), 0x7FFF) << y;
                // The texel's column is the pixel's low byte in both textures.
                const int step = (edge.at(63, y) & 255) - (edge.at(62, y) & 255);
                EXPECT_GE(step, 1) << y;
                EXPECT_LE(step, 2) << y;
            }
        }
    }
    raster::wideSpans = savedWide;
    raster::widestSpans = savedWidest;
    pyx_setFatalThrows(false);
}

INSTANTIATE_TEST_SUITE_P(Spans, Fill, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Wide" : "Plain"; });

}  // namespace
