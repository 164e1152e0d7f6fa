// post_effects.cpp: whole-frame post-effects against a memcpy of the same
// 320 x 240 frame. Each benchmark reports "x_memcpy", its time per frame
// divided by the memcpy's: both are the lower quartile of batches of 50
// frames in thread CPU time, the two taking turns, so other load on the
// machine inflates neither more than the other.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/batch_time.h"
#include "display/post_effects.h"
#include "engine/fades.h"
#include "engine/random.h"
#include "engine/state.h"

namespace {
constexpr int W = 320, H = 240, N = W * H;
constexpr int batch = 50;

std::vector<Pixel15> picture(int seed)
{
    std::vector<Pixel15> v(N);
    pyx_srand(static_cast<std::uint64_t>(seed));
    for (auto& p : v)
        p = static_cast<Pixel15>(pyx_rand() & 0x7FFF);
    return v;
}

// Runs op once per iteration and reports its time per frame over the frame
// copy's.
template <typename Op>
void runFrames(benchmark::State& state, Op op)
{
    bench::reportBatchTime(state, bench::frameCopy(), "x_memcpy", batch, op);
    state.SetBytesProcessed(state.iterations() * N * static_cast<int64_t>(sizeof(Pixel15)));
}

void setUpFrame(std::vector<Pixel15>& frame)
{
    E.xres = W;
    E.yres = H;
    E.renderDevice = 0;
    E.frameBuffer = frame.data();
    pyx_initPostEffects();
}

void BM_memcpy(benchmark::State& state)
{
    std::vector<Pixel15> a = picture(1), b(N);
    runFrames(state, [&] {
        std::memcpy(b.data(), a.data(), N * sizeof(Pixel15));
        benchmark::DoNotOptimize(b.data());
    });
}

void BM_addSaturate(benchmark::State& state)
{
    std::vector<Pixel15> dst = picture(2), src = picture(3);
    runFrames(state, [&] { addSaturate(dst.data(), src.data(), N); });
}

void BM_darken(benchmark::State& state)
{
    std::vector<Pixel15> frame = picture(4);
    setUpFrame(frame);
    int level = 0;
    runFrames(state, [&] {
        pyx_darken(frame.data(), N, 31 - (level & 15));
        ++level;
    });
}

void BM_applyFadesOneChannel(benchmark::State& state)
{
    std::vector<Pixel15> frame = picture(5);
    setUpFrame(frame);
    for (auto& ch : fadeChannel)
        ch.active = 0;
    fadeChannel[FADE_TO_BLACK] = FadeChannel{1, 4, 16};
    runFrames(state, [&] { pyx_applyFades(); });
    fadeChannel[FADE_TO_BLACK].active = 0;
}
}  // namespace

BENCHMARK(BM_memcpy);
BENCHMARK(BM_addSaturate);
BENCHMARK(BM_darken);
BENCHMARK(BM_applyFadesOneChannel);
