// best_batch.h: timing shared by the benchmarks. Times are the best batch in
// thread CPU time, so other load on the machine inflates neither a routine
// nor the reference it is divided by.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/types.h"

namespace bench {

inline double cpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Best time per call of op over rounds batches of batch calls.
template <typename Op>
double bestNs(Op op, int batch, int rounds)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = cpuNs();
        for (int i = 0; i < batch; ++i) {
            op();
            benchmark::ClobberMemory();
        }
        best = std::min(best, (cpuNs() - t0) / batch);
    }
    return best;
}

// Nanoseconds of one memcpy of a 320 x 240 RGB555 frame, measured once.
// The copies run for a fifth of a second before the timed batches so that
// the reference, like the routines it is compared with, is measured with
// the processor at its working clock rather than still ramping up.
inline double frameCopyNs()
{
    static double ns = 0.0;
    if (ns > 0.0)
        return ns;
    constexpr int n = 320 * 240;
    std::vector<Pixel15> a(n, 0x1234), b(n);
    auto copy = [&] {
        std::memcpy(b.data(), a.data(), n * sizeof(Pixel15));
        benchmark::DoNotOptimize(b.data());
    };
    for (const double start = cpuNs(); cpuNs() - start < 2e8;)
        bestNs(copy, 50, 1);
    ns = bestNs(copy, 50, 200);
    return ns;
}

// Runs op once per benchmark iteration and sets counter to its best batch
// time per call divided by reference; returns that best time in ns.
template <typename Op>
double reportBestBatch(benchmark::State& state, double reference, const char* counter, int batch, Op op)
{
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
        state.counters[counter] = best / reference;
    return best;
}

}  // namespace bench
