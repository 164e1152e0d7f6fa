// post_effects.cpp: whole-frame post-effects against a memcpy of the same
// 320 x 240 frame measured in the same run. Each benchmark reports
// "x_memcpy", its time per frame divided by the memcpy's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "display/post_effects.h"
#include "engine/fades.h"
#include "engine/random.h"
#include "engine/state.h"

namespace {
constexpr int W = 320, H = 240, N = W * H;
using Clock = std::chrono::steady_clock;

std::vector<Pixel15> picture(int seed)
{
    std::vector<Pixel15> v(N);
    pyx_srand(static_cast<std::uint64_t>(seed));
    for (auto& p : v)
        p = static_cast<Pixel15>(pyx_rand() & 0x7FFF);
    return v;
}

// Nanoseconds per frame copy: the best of several batches.
double memcpyNs()
{
    static double ns = 0.0;
    if (ns > 0.0)
        return ns;
    std::vector<Pixel15> a = picture(1), b(N);
    double best = 1e30;
    for (int batch = 0; batch < 20; ++batch) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 200; ++i) {
            std::memcpy(b.data(), a.data(), N * sizeof(Pixel15));
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        const double t = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / 200;
        best = std::min(best, t);
    }
    ns = best;
    return ns;
}

// Runs op once per iteration and reports its time per frame over memcpy's.
template <typename Op>
void runFrames(benchmark::State& state, Op op)
{
    const double reference = memcpyNs();
    const auto t0 = Clock::now();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    const double per = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = per / reference;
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
