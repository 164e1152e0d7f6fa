// The fast paths against the plain ones, pixel for pixel: the perspective
// rows drawn side by side against the span loop one row at a time, and every
// fill on the small triangles of rich scenes (spans of 1 to 70 pixels, at
// the frame's edges, degenerate, with negative and wrapping coordinates)
// with its vector loops against its plain loops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/fatal.h"
#include "raster/persp.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "support/memory_scene.h"

using testsupport::TestFrame;
using testsupport::TextureSlots;

namespace {

using FillFn = void (*)(Vertex*, Vertex*, Vertex*);

// Restores the span loop switches when a test ends.
struct Loops {
    bool wide = raster::wideSpans, widest = raster::widestSpans;
    ~Loops()
    {
        raster::wideSpans = wide;
        raster::widestSpans = widest;
    }
};

void randomTexels(TextureSlots& tex, unsigned seed)
{
    std::mt19937 rng(seed);
    for (RawTexture& t : tex.slots) {
        for (int i = 0; i < 65536; ++i) {
            if (t.texels)
                t.texels[i] = static_cast<Pixel15>(rng() & 0x7FFF);
            if (t.texels8) {
                t.texels8[i] = static_cast<std::uint8_t>(rng());
                t.fogTable[i] = static_cast<Pixel15>(rng() & 0x7FFF);
            }
        }
    }
}

// One row of a run: the left edge's x, u/z, v/z, 1/z and the right edge's x.
struct RowCase {
    const char* name;
    float lx, rx;
};

// The span loop of one row at a time, as the fill draws it without the
// vector loops.
void plainRow(Pixel15* row, const raster::PerspEdge& l, const raster::PerspEdge& r, const raster::PerspGradients& g,
              const Pixel15* tex)
{
    const raster::PerspSpanStart st = raster::perspSpanStart(l, r, g);
    const int n = raster::perspSpanInRow(st);
    if (n <= 0)
        return;
    Pixel15* d = row + st.xs;
    raster::perspPieces(st, n, g, [d, tex](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                           std::uint32_t dv, int len) {
        raster::spanReplace(d + i, len, tex, u, du, v, dv);
    });
}

TEST(PerspectiveRows, DrawEveryRowAsTheSpanLoopDoes)
{
    if (!raster::haveAvx512())
        GTEST_SKIP() << "no AVX-512";
    Loops keep;
    raster::wideSpans = false;
    pyx_resetEngineState();
    TextureSlots tex(1, 0);
    randomTexels(tex, 3);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Span lengths around the piece and the vector widths, the frame's
    // edges, sub-pixel ends and values no clipped triangle has.
    const RowCase rows[] = {
        {"1 pixel", 10.5f, 11.0f},          {"2 pixels", 10.0f, 12.0f},      {"15 pixels", 3.25f, 18.0f},
        {"16 pixels", 0.0f, 16.0f},         {"17 pixels", 100.9f, 117.5f},   {"63 pixels", 7.0f, 70.0f},
        {"64 pixels", 7.5f, 71.5f},         {"65 pixels", 1.0f, 66.0f},      {"whole row", 0.0f, 320.0f},
        {"empty", 40.2f, 40.7f},            {"reversed", 50.0f, 30.0f},      {"ends at the row's end", 300.5f, 320.0f},
        {"runs past the row", 310.0f, 400.0f}, {"starts left of the row", -3.5f, 20.0f},
        {"starts at the row's end", 320.0f, 330.0f}, {"left of the frame", -40.0f, -2.0f},
        {"huge right edge", 5.0f, 3.0e9f},  {"infinite", -inf, inf},         {"not a number", nan, 20.0f},
        {"17 pixels again", 200.0f, 217.0f},
    };
    constexpr int kRows = sizeof rows / sizeof rows[0];
    struct Texture {
        const char* name;
        float u0, dudx, v0, dvdx, dvdy, oz, dozdx;
    };
    // Magnified along one texture row, minified, wrapping below zero, at
    // the slot's last texels, and with depth changing along the span.
    const Texture textures[] = {
        {"magnified", 3.0f, 0.25f, 9.0f, 0.0f, 0.5f, 1.0f, 0.0f},
        {"minified", 500.0f, -7.0f, -300.0f, 3.0f, 9.0f, 0.5f, 0.0f},
        {"last texels", 250.0f, 0.2f, 255.5f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"depth", 20.0f, 1.5f, 40.0f, 0.7f, 1.0f, 0.9f, -0.002f},
    };
    for (const Texture& t : textures) {
        SCOPED_TRACE(t.name);
        TestFrame plain(320, kRows, 0), rowsDrawn(320, kRows, 0);
        raster::PerspRowBatch batch;
        for (int y = 0; y < kRows; ++y) {
            // The rows of a batch come from up to three runs of a triangle,
            // each with gradients of its own.
            const float run = 1.0f + 0.25f * static_cast<float>(y % 3);
            raster::PerspGradients g{};
            g.guz = t.dudx * t.oz * run;
            g.gvz = t.dvdx * t.oz * run;
            g.goz = t.dozdx * run;
            g.Guz = 16.0f * g.guz;
            g.Gvz = 16.0f * g.gvz;
            g.Goz = 16.0f * g.goz;
            raster::PerspEdge l{}, r{};
            l.x = rows[y].lx;
            r.x = rows[y].rx;
            l.oz = t.oz + t.dozdx * static_cast<float>(y);
            l.uz = (t.u0 + t.dudx * l.x) * l.oz;
            l.vz = (t.v0 + t.dvdx * l.x + t.dvdy * static_cast<float>(y)) * l.oz;
            plainRow(&plain.at(0, y), l, r, g, tex.slots[0].texels);
            batch.add(&rowsDrawn.at(0, y), l, r, g);
            if (batch.rows == raster::kPerspBatch || y + 1 == kRows) {
                raster::perspBatchAvx512(batch, tex.slots[0].texels, 320);
                EXPECT_EQ(batch.rows, 0);
            }
        }
        EXPECT_TRUE(rowsDrawn.guardIntact());
        for (int y = 0; y < kRows; ++y) {
            int diff = 0;
            for (int x = 0; x < 320; ++x)
                diff += plain.at(x, y) != rowsDrawn.at(x, y);
            EXPECT_EQ(diff, 0) << rows[y].name;
        }
        EXPECT_GT(plain.countNot(0), 900);
    }
}

struct Tri {
    Vertex v[3];
};

// Vertex with a screen position, texture coordinates, depth and fog.
Vertex at(float x, float y, float u, float v, float z, float fog)
{
    Vertex r = testsupport::sv(x, y, u, v, z);
    r.envU = u * 0.5f + 7.0f;
    r.envV = v * 0.5f - 3.0f;
    r.fog = fog;
    return r;
}

// The triangles of a rich scene: a few to a few hundred pixels, both
// windings, spans of every length up to 70, on the frame's edges and
// corners, degenerate ones, with coordinates below zero and past 256.
std::vector<Tri> smallTriangles(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Tri> out;
    auto corner = [&](float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float su,
                      float sv) {
        const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        Tri t;
        for (int i = 0; i < 3; ++i)
            t.v[i] = at(xs[i], ys[i], u0 + su * (xs[i] - x0), v0 + sv * (ys[i] - y0) + 0.1f * xs[i],
                        1.0f + unit(rng) * 20.0f, unit(rng) * 255.0f);
        out.push_back(t);
    };
    auto add = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
        const float u0 = unit(rng) * 600.0f - 200.0f, v0 = unit(rng) * 600.0f - 200.0f;
        corner(x0, y0, x1, y1, x2, y2, u0, v0, (unit(rng) - 0.3f) * 8.0f, (unit(rng) - 0.5f) * 4.0f);
    };
    for (int i = 0; i < 400; ++i) {
        const float x = unit(rng) * 330.0f - 5.0f, y = unit(rng) * 250.0f - 5.0f;
        const float w = 1.0f + unit(rng) * 70.0f, h = 1.0f + unit(rng) * 30.0f;
        if (i % 2 == 0)
            add(x, y, x + unit(rng) * w, y + h, x + w, y + unit(rng) * h);
        else
            add(x, y, x + w, y + unit(rng) * h, x + unit(rng) * w, y + h);
    }
    // Exact lengths on whole-pixel rows, and the frame's edges.
    for (const float w : {1.0f, 2.0f, 15.0f, 16.0f, 17.0f, 63.0f, 64.0f, 65.0f}) {
        const float y = 10.0f + w;
        add(100.0f, y, 100.0f, y + 9.0f, 100.0f + w, y + 9.0f);
        add(100.0f + w, y + 9.0f, 100.0f + w, y, 100.0f, y);
    }
    add(0.0f, 0.0f, 0.0f, 240.0f, 320.0f, 240.0f);
    add(320.0f, 240.0f, 320.0f, 0.0f, 0.0f, 0.0f);
    add(300.0f, 200.0f, 300.0f, 240.0f, 320.0f, 240.0f);
    add(0.0f, 0.0f, 0.0f, 30.0f, 25.5f, 0.0f);
    add(-20.0f, -10.0f, -20.0f, 20.0f, 15.0f, 5.0f);
    add(310.0f, 230.0f, 300.0f, 260.0f, 340.0f, 250.0f);
    // Around the slot's first and last texel, where the texture wraps.
    corner(150.0f, 100.0f, 150.0f, 130.0f, 190.0f, 110.0f, -3.0f, -2.0f, 0.15f, 0.2f);
    corner(200.0f, 150.0f, 195.0f, 170.0f, 230.0f, 160.0f, 253.0f, 254.0f, 0.2f, 0.1f);
    // Degenerate: a line, a point, one row, a sliver.
    add(10.0f, 10.0f, 20.0f, 20.0f, 30.0f, 30.0f);
    add(50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f);
    add(60.0f, 70.5f, 80.0f, 70.5f, 90.0f, 70.5f);
    add(100.0f, 100.0f, 100.001f, 160.0f, 100.002f, 100.0f);
    return out;
}

std::vector<Pixel15> drawAll(FillFn fn, const std::vector<Tri>& tris, int loops)
{
    raster::wideSpans = loops > 0;
    raster::widestSpans = loops > 1;
    TestFrame f(320, 240, 0x0421);
    for (Tri t : tris)
        fn(&t.v[0], &t.v[1], &t.v[2]);
    EXPECT_TRUE(f.guardIntact());
    return std::vector<Pixel15>(&f.at(0, 0), &f.at(0, 0) + 320 * 240);
}

TEST(FastPaths, SmallTrianglesDrawTheSamePixelsAsThePlainLoops)
{
    if (!raster::haveAvx2())
        GTEST_SKIP() << "no AVX2";
    Loops keep;
    pyx_resetEngineState();
    pyx_setFatalThrows(true);
    E.flatColor = 0x2A5F;
    TextureSlots tex(2, 1);
    randomTexels(tex, 5);
    struct Case {
        const char* name;
        FillFn fn;
        bool fog;
    };
    const Case cases[] = {
        {"flat", pyx_fillFlat, false},
        {"texture", pyx_fillTexture, false},
        {"environment", pyx_fillEnv, false},
        {"masked", pyx_fillTextureMask, false},
        {"additive", pyx_fillTextureAdd, false},
        {"additive environment", pyx_fillEnvAdd, false},
        {"texture plus environment", pyx_fillTextureEnvAdd, false},
        {"perspective", pyx_fillPersp, false},
        {"perspective additive", pyx_fillPerspAdd, false},
        {"perspective masked", pyx_fillPerspMask, false},
        {"fog", pyx_fillFog, true},
        {"fog perspective", pyx_fillFogPersp, true},
    };
    const int widest = raster::haveAvx512() ? 2 : 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E.currentTexture = &tex.slots[c.fog ? 2 : 0];
        E.secondTexture = &tex.slots[1];
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(seed);
            const std::vector<Tri> tris = smallTriangles(seed);
            const std::vector<Pixel15> plain = drawAll(c.fn, tris, 0);
            int drawn = 0;
            for (Pixel15 p : plain)
                drawn += p != 0x0421;
            EXPECT_GT(drawn, 320 * 240 / 3);
            for (int loops = 1; loops <= widest; ++loops) {
                SCOPED_TRACE(loops == 1 ? "eight-pixel loops" : "32-pixel loops");
                const std::vector<Pixel15> wide = drawAll(c.fn, tris, loops);
                int diff = 0, first = -1;
                for (std::size_t k = 0; k < wide.size(); ++k)
                    if (wide[k] != plain[k]) {
                        first = first < 0 ? static_cast<int>(k) : first;
                        ++diff;
                    }
                EXPECT_EQ(diff, 0) << "first at x " << first % 320 << " y " << first / 320;
            }
        }
    }
}

}  // namespace
