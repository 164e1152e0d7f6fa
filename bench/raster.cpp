// raster.cpp: the software fills on a viewport-covering quad against a
// memcpy of the same 320 x 240 frame, the render-list radix sort against
// std::stable_sort on the same keys, and one whole pyx_renderScene of a
// 20,000-face scene. Every benchmark reports "x_reference": its time per
// call divided by its reference's, both the lower quartile of batches timed
// in thread CPU time, the two taking turns batch by batch. With
// PYX_BENCH_NO_AVX512 set in the environment the fills run their 8-pixel
// (AVX2) loops, so that those can be measured on an AVX-512 processor too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/batch_time.h"
#include "engine/state.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "scene/render_list.h"
#include "scene/transform.h"
#include "tests/support/memory_scene.h"

namespace {
constexpr int W = 320, H = 240, N = W * H;
constexpr int batch = 20;

// Runs op once per iteration; reports its time over reference's.
template <typename Ref, typename Op>
void measure(benchmark::State& state, Ref&& reference, Op op)
{
    const double ns = bench::reportBatchTime(state, reference, "x_reference", batch, op);
    if (ns < 1e30)
        state.counters["us"] = ns / 1000.0;
}

struct QuadFill {
    testsupport::TestFrame frame{W, H};
    testsupport::TextureSlots tex{2, 1};
    Vertex v[4];

    QuadFill()
    {
        for (int i = 0; i < 65536; ++i) {
            tex.slots[0].texels[i] = static_cast<Pixel15>(i * 2654435761u >> 17);
            tex.slots[1].texels[i] = static_cast<Pixel15>((i & 1) ? 0x7FFF : 0);
            tex.slots[2].texels8[i] = static_cast<std::uint8_t>(i * 40503u >> 8);
            tex.slots[2].fogTable[i] = static_cast<Pixel15>(i & 0x7FFF);
        }
        E.currentTexture = &tex.slots[0];
        E.secondTexture = &tex.slots[1];
        E.flatColor = 0x1234;
        // Corners: depth 1 on the left, 3 on the right; fog across.
        const float sx[4] = {0, 0, 320, 320}, sy[4] = {0, 240, 240, 0};
        const float u[4] = {0, 0, 255, 255}, t[4] = {0, 255, 255, 0}, z[4] = {1, 1, 3, 3};
        for (int i = 0; i < 4; ++i) {
            v[i] = testsupport::sv(sx[i], sy[i], u[i], t[i], z[i]);
            v[i].fog = sx[i] * 0.79f;
        }
    }
    void run(void (*fill)(Vertex*, Vertex*, Vertex*))
    {
        fill(&v[0], &v[1], &v[2]);
        fill(&v[0], &v[2], &v[3]);
    }
};

void fillBench(benchmark::State& state, void (*fill)(Vertex*, Vertex*, Vertex*), bool fog)
{
    QuadFill q;
    if (std::getenv("PYX_BENCH_NO_AVX512"))
        raster::widestSpans = false;
    if (fog)
        E.currentTexture = &q.tex.slots[2];
    measure(state, bench::frameCopy(), [&] { q.run(fill); });
}

void BM_fillFlat(benchmark::State& s) { fillBench(s, pyx_fillFlat, false); }
void BM_fillTexture(benchmark::State& s) { fillBench(s, pyx_fillTexture, false); }
void BM_fillTextureAdd(benchmark::State& s) { fillBench(s, pyx_fillTextureAdd, false); }
void BM_fillPersp(benchmark::State& s) { fillBench(s, pyx_fillPersp, false); }
void BM_fillFog(benchmark::State& s) { fillBench(s, pyx_fillFog, true); }
void BM_fillFogPersp(benchmark::State& s) { fillBench(s, pyx_fillFogPersp, true); }

// 20,000 keys of faces between depth 0 and 5000 with many repeats.
std::vector<RenderEntry> sortInput(std::vector<RenderTag>& tags)
{
    std::mt19937 rng(7);
    std::vector<RenderEntry> in(20000);
    tags.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = {static_cast<std::uint32_t>(65535u + rng() % 5000u), &tags[i]};
    return in;
}

void BM_sortRenderList(benchmark::State& state)
{
    std::vector<RenderTag> tags;
    const std::vector<RenderEntry> in = sortInput(tags);
    std::vector<RenderEntry> a(in.size()), b(in.size());
    SceneState scene{};
    scene.bsortBuffer1 = a.data();
    scene.bsortBuffer2 = b.data();
    S = &scene;
    std::vector<RenderEntry> c(in.size());
    auto reference = [&] {
        std::copy(in.begin(), in.end(), c.begin());
        std::stable_sort(c.begin(), c.end(), [](const RenderEntry& x, const RenderEntry& y) { return x.key < y.key; });
        benchmark::DoNotOptimize(c.data());
    };
    measure(state, reference, [&] {
        std::copy(in.begin(), in.end(), a.begin());
        scene.nbrrender = static_cast<int>(in.size());
        pyx_sortRenderList();
        benchmark::DoNotOptimize(a.data());
    });
}

// A field of 10,000 textured quads (20,000 faces) in front of the camera.
void BM_renderScene20000(benchmark::State& state)
{
    testsupport::TestFrame frame(W, H);
    testsupport::TextureSlots tex(1, 0);
    for (int i = 0; i < 65536; ++i)
        tex.slots[0].texels[i] = static_cast<Pixel15>(i * 2654435761u >> 17);
    testsupport::MemoryScene sc;
    sc.textures = &tex;
    const int mat[2] = {sc.addMaterial(2, 0), sc.addMaterial(3, 0)};
    for (int m = 0; m < 2; ++m) {
        std::vector<Vertex> vs;
        std::vector<std::array<std::uint32_t, 4>> faces;
        for (int j = 0; j <= 50; ++j)
            for (int i = 0; i <= 100; ++i)
                vs.push_back(testsupport::vtx(-300.0f + 6 * i, 40.0f - 80.0f * m, 20.0f + 12.0f * j,
                                              static_cast<float>(i * 32 % 256), static_cast<float>(j * 32 % 256)));
        for (int j = 0; j < 50; ++j)
            for (int i = 0; i < 100; ++i) {
                const std::uint32_t a = j * 101 + i, b = a + 1, c = a + 101, d = c + 1;
                // floor seen from above, ceiling from below
                if (m == 0) {
                    faces.push_back({a, b, d, static_cast<std::uint32_t>(mat[m])});
                    faces.push_back({a, d, c, static_cast<std::uint32_t>(mat[m])});
                } else {
                    faces.push_back({a, d, b, static_cast<std::uint32_t>(mat[m])});
                    faces.push_back({a, c, d, static_cast<std::uint32_t>(mat[m])});
                }
            }
        sc.addMesh(vs, faces);
    }
    sc.setCamera(0, 0, 0, 0, 0, 100);
    sc.finish();
    E.currentFrame = 0;
    pyx_renderScene();
    state.counters["faces_drawn"] = S->nbrrender;
    measure(state, bench::frameCopy(), [&] { pyx_renderScene(); });
}

}  // namespace

BENCHMARK(BM_fillFlat);
BENCHMARK(BM_fillTexture);
BENCHMARK(BM_fillTextureAdd);
BENCHMARK(BM_fillPersp);
BENCHMARK(BM_fillFog);
BENCHMARK(BM_fillFogPersp);
BENCHMARK(BM_sortRenderList);
BENCHMARK(BM_renderScene20000);
