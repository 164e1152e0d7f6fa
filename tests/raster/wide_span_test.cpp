// The vector span and row loops against the plain ones: every fill that has
// a vector path draws the same frame with the eight-pixel loops, the
// 32-pixel and row loops (where the processor has them) and the plain
// loops, on random triangles across the frame with textures magnified
// (pixels inside a window of 16, 32 or 64 texels, also at the slot's last
// texels), minified, wrapping and mirrored, faces at one depth (perspective
// spans along one texture row), and on the small triangles of rich scenes
// (spans of 1 to 70 pixels, at the frame's edges, degenerate, with negative
// and wrapping coordinates).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/fatal.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "support/memory_scene.h"

using testsupport::TestFrame;
using testsupport::TextureSlots;

namespace {

using FillFn = void (*)(Vertex*, Vertex*, Vertex*);

struct Tri {
    Vertex v[3];
};

// Triangles inside a 320 x 240 frame; texture coordinates around a base
// that is sometimes the slot's last row and column.
std::vector<Tri> randomTriangles(unsigned seed, int count, bool aroundTheRow = false)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(0.0f, 319.9f), y(0.0f, 239.9f), z(1.0f, 8.0f), fog(0.0f, 255.0f),
        unit(0.0f, 1.0f);
    std::vector<Tri> out;
    for (int i = 0; i < count; ++i) {
        const int mode = i % 5;
        const float depth = z(rng);
        // texels per frame width: magnified, slightly magnified, minified
        // by 1.5 and by 5, mirrored
        float scale[5] = {20.0f, 200.0f, -480.0f, 1500.0f, -300.0f};
        if (aroundTheRow)
            scale[0] = scale[1] = scale[2] = scale[3] = scale[4] = 256.0f * 320.0f / 15.0f + unit(rng) * 4.0f;
        const float baseU = mode == 0 && i % 10 == 0 ? 250.0f : unit(rng) * 512.0f - 128.0f;
        const float baseV = mode == 0 && i % 10 == 0 ? 255.0f : unit(rng) * 512.0f - 128.0f;
        Tri t;
        for (Vertex& v : t.v) {
            const float sx = x(rng), sy = y(rng);
            // rows vary little against columns for most triangles
            const float tv = baseV + (mode == 1 ? 0.02f : 0.3f) * scale[mode] * sy / 240.0f + unit(rng);
            v = testsupport::sv(sx, sy, baseU + scale[mode] * sx / 320.0f, tv, mode == 1 ? depth : z(rng));
            v.envU = v.texU * 0.5f + 7.0f;
            v.envV = v.texV * 0.5f - 3.0f;
            v.fog = fog(rng);
        }
        out.push_back(t);
    }
    return out;
}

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

// Loops: 0 plain, 1 eight pixels, 2 32 pixels.
std::vector<Pixel15> draw(FillFn fn, const std::vector<Tri>& tris, int loops, int& drawn)
{
    raster::wideSpans = loops > 0;
    raster::widestSpans = loops > 1;
    TestFrame f(320, 240, 0);
    for (Tri t : tris)
        fn(&t.v[0], &t.v[1], &t.v[2]);
    drawn = f.countNot(0);
    EXPECT_TRUE(f.guardIntact());
    return std::vector<Pixel15>(&f.at(0, 0), &f.at(0, 0) + 320 * 240);
}

TEST(WideSpans, DrawTheSameFramesAsThePlainLoops)
{
    if (!raster::haveAvx2())
        GTEST_SKIP() << "no AVX2";
    pyx_resetEngineState();
    pyx_setFatalThrows(true);
    E.flatColor = 0x2A5F;
    TextureSlots tex(2, 1);
    std::mt19937 rng(11);
    for (int i = 0; i < 65536; ++i) {
        tex.slots[0].texels[i] = static_cast<Pixel15>(rng() & 0x7FFF);
        tex.slots[1].texels[i] = static_cast<Pixel15>(rng() & 0x7FFF);
        tex.slots[2].texels8[i] = static_cast<std::uint8_t>(rng());
        tex.slots[2].fogTable[i] = static_cast<Pixel15>(rng() & 0x7FFF);
    }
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
    const bool saved = raster::wideSpans, savedWidest = raster::widestSpans;
    const int widest = raster::haveAvx512() ? 2 : 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E.currentTexture = &tex.slots[c.fog ? 2 : 0];
        E.secondTexture = &tex.slots[1];
        for (unsigned seed = 1; seed <= 7; ++seed) {
            SCOPED_TRACE(seed);
            const std::vector<Tri> tris = seed <= 4 ? randomTriangles(seed, 40, seed == 4) : smallTriangles(seed);
            int drawnPlain = 0;
            const std::vector<Pixel15> plain = draw(c.fn, tris, 0, drawnPlain);
            EXPECT_GT(drawnPlain, 320 * 240 / 4);
            for (int loops = 1; loops <= widest; ++loops) {
                SCOPED_TRACE(loops == 1 ? "eight-pixel loops" : "32-pixel loops");
                int drawnWide = 0;
                const std::vector<Pixel15> wide = draw(c.fn, tris, loops, drawnWide);
                int diff = 0, first = -1;
                for (std::size_t k = 0; k < wide.size(); ++k)
                    if (wide[k] != plain[k]) {
                        if (first < 0)
                            first = static_cast<int>(k);
                        ++diff;
                    }
                EXPECT_EQ(diff, 0) << "first at x " << first % 320 << " y " << first / 320;
            }
        }
    }
    raster::wideSpans = saved;
    raster::widestSpans = savedWidest;
}

}  // namespace
