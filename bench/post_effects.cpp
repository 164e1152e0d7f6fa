// post_effects.cpp: whole-frame post-effects against a memcpy of the same
// 320 x 240 frame measured in the same run. Each benchmark reports
// "x_memcpy", its time per frame divided by the memcpy's: both are the best
// batch of 50 frames in thread CPU time, so other load on the machine
// inflates neither.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

#include "display/post_effects.h"
#include "engine/fades.h"
#include "engine/random.h"
#include "engine/state.h"

namespace {
constexpr int W = 320, H = 240, N = W * H;
constexpr int batch = 50;

double cpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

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
    for (int round = 0; round < 40; ++round) {
        const double t0 = cpuNs();
        for (int i = 0; i < batch; ++i) {
            std::memcpy(b.data(), a.data(), N * sizeof(Pixel15));
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, (cpuNs() - t0) / batch);
    }
    ns = best;
    return ns;
}

// Runs op once per iteration and reports its best batch time per frame over
// memcpy's.
template <typename Op>
void runFrames(benchmark::State& state, Op op)
{
    const double reference = memcpyNs();
    double best = 1e30;
    int inBatch = 0;
    double t0 = cpuNs();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
        if (++inBatch == batch) {
            const double t = cpuNs();
            best = std::min(best, (t - t0) / batch);
            t0 = t;
            inBatch = 0;
        }
    }
    if (best < 1e30)
        state.counters["x_memcpy"] = best / reference;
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
