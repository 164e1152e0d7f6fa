// effects.cpp: Twirl, Transparence and drawGrid against a memcpy of one
// 320 x 240 RGB555 frame; each reports "x_memcpy", its time per frame over
// the copy's, both the lower quartile of batches of 50 frames in thread CPU
// time, the routine's batches and the copy's taking turns.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/batch_time.h"
#include "effects/grid.h"
#include "effects/image_fx.h"
#include "engine/state.h"

namespace {

constexpr int kPixels = 320 * 240;

struct Setup {
    std::vector<Pixel15> a = std::vector<Pixel15>(kPixels), b = std::vector<Pixel15>(kPixels);
    std::vector<Pixel32> p1 = std::vector<Pixel32>(kPixels), p2 = std::vector<Pixel32>(kPixels),
                         out32 = std::vector<Pixel32>(kPixels);
    std::vector<std::uint8_t> texture = std::vector<std::uint8_t>(65536);
    std::vector<Pixel15> clut = std::vector<Pixel15>(65536);
    Grid grid{};
    Setup()
    {
        E.xres = 320;
        E.yres = 240;
        if (!productTable)
            InitializeImageEffects();
        for (int i = 0; i < kPixels; ++i) {
            a[i] = static_cast<Pixel15>(i * 2654435761u >> 17);
            p1[i] = pyx_toPixel32(a[i]);
            p2[i] = pyx_toPixel32(static_cast<Pixel15>(~a[i] & 0x7FFF));
        }
        for (int i = 0; i < 65536; ++i) {
            texture[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
            clut[i] = static_cast<Pixel15>(i & 0x7FFF);
        }
        // A tunnel-like grid: coordinates spread and turning with the row.
        for (int j = 0; j < kGridRows; ++j)
            for (int i = 0; i < kGridColumns; ++i)
                grid.at(i, j) = GridPoint{i * 1500 + j * 300, j * 1700 - i * 200, 20000 + i * 300 - j * 250};
        E.frameBuffer = b.data();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

constexpr int kBatch = 50;

// Runs body once per iteration; reports its time per frame over the frame
// copy's.
template <typename F>
void timed(benchmark::State& state, F body)
{
    bench::reportBatchTime(state, bench::frameCopy(), "x_memcpy", kBatch, body);
}

void BM_MemcpyFrame(benchmark::State& state)
{
    Setup& s = setup();
    timed(state, [&] { std::memcpy(s.b.data(), s.a.data(), kPixels * sizeof(Pixel15)); });
}

void BM_Twirl(benchmark::State& state)
{
    Setup& s = setup();
    int p = 0;
    timed(state, [&] {
        Twirl(s.b.data(), s.a.data(), polarTable, twirlAmount + p, angleWrap, twirlOffsets, kPixels);
        p = (p + 7) % 824;
    });
}

void BM_Transparence(benchmark::State& state)
{
    Setup& s = setup();
    int level = 0;
    timed(state, [&] {
        Transparence(s.p1.data(), s.p2.data(), s.out32.data(), level, kPixels, productTable);
        level = (level + 13) & 255;
    });
}

void BM_DrawGrid(benchmark::State& state)
{
    Setup& s = setup();
    timed(state, [&] { drawGrid(s.grid, s.texture.data(), s.clut.data()); });
}

}  // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_Twirl);
BENCHMARK(BM_Transparence);
BENCHMARK(BM_DrawGrid);
