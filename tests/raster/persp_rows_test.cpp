// The perspective rows drawn side by side against the span loop one row at
// a time, pixel for pixel, on spans of every length that matters, at and
// beyond the row's ends, and with values no clipped triangle has.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "display/post_effects.h"
#include "engine/fatal.h"
#include "raster/persp.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "support/memory_scene.h"

using testsupport::TestFrame;
using testsupport::TextureSlots;

namespace {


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
// vector loops: into the row, or (add) into the line buffer, then added.
void plainRow(Pixel15* row, const raster::PerspEdge& l, const raster::PerspEdge& r, const raster::PerspGradients& g,
              const Pixel15* tex, bool add)
{
    const raster::PerspSpanStart st = raster::perspSpanStart(l, r, g);
    const int n = raster::perspSpanInRow(st);
    if (n <= 0)
        return;
    Pixel15* d = add ? raster::lineBuffer : row + st.xs;
    raster::perspPieces(st, n, g, [d, tex](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                           std::uint32_t dv, int len) {
        raster::spanReplace(d + i, len, tex, u, du, v, dv);
    });
    if (add)
        addSaturate(row + st.xs, raster::lineBuffer, n);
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
    // Each texture with the texels replacing the pixels, then added onto them.
    for (int c = 0; c < 8; ++c) {
        const bool add = c >= 4;
        const Texture& t = textures[c % 4];
        SCOPED_TRACE(t.name);
        SCOPED_TRACE(add ? "added" : "replaced");
        // Added onto a background with every channel somewhere between dark
        // and full.
        TestFrame plain(320, kRows, 0), rowsDrawn(320, kRows, 0);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < 320; ++x)
                plain.at(x, y) = rowsDrawn.at(x, y) = add ? static_cast<Pixel15>((x * 97 + y * 31) & 0x7FFF) : 0;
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
            plainRow(&plain.at(0, y), l, r, g, tex.slots[0].texels, add);
            batch.add(&rowsDrawn.at(0, y), l, r, g);
            if (batch.rows == raster::kPerspBatch || y + 1 == kRows) {
                raster::perspBatchAvx512(batch, tex.slots[0].texels, 320, add);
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
        if (!add) {
            EXPECT_GT(plain.countNot(0), 900);
        }
    }
}

}  // namespace
