// batch_time.h: timing shared by the benchmarks. Calls are timed in batches
// in thread CPU time and a routine's time is the lower quartile of its
// batches: other load on the machine inflates neither a routine nor the
// reference it is divided by, and a single batch the clock under-counts
// cannot make either look faster than it is.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace bench {

inline double cpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The lower quartile of a set of batch times (per call).
inline double lowerQuartile(std::vector<double> times)
{
    if (times.empty())
        return 1e30;
    const std::size_t k = times.size() / 4;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(k), times.end());
    return times[k];
}

// Time per call of op: the lower quartile of rounds batches of batch calls.
template <typename Op>
double batchNs(Op op, int batch, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = cpuNs();
        for (int i = 0; i < batch; ++i) {
            op();
            benchmark::ClobberMemory();
        }
        times.push_back((cpuNs() - t0) / batch);
    }
    return lowerQuartile(std::move(times));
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
        batchNs(copy, 50, 1);
    ns = batchNs(copy, 50, 200);
    return ns;
}

// Runs op once per benchmark iteration and sets counter to its time per
// call (the lower quartile of its batches) divided by reference; returns
// that time in ns.
template <typename Op>
double reportBatchTime(benchmark::State& state, double reference, const char* counter, int batch, Op op)
{
    std::vector<double> times;
    int inBatch = 0;
    double t0 = cpuNs();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
        if (++inBatch == batch) {
            const double t = cpuNs();
            times.push_back((t - t0) / batch);
            t0 = t;
            inBatch = 0;
        }
    }
    const double ns = lowerQuartile(std::move(times));
    if (ns < 1e30)
        state.counters[counter] = ns / reference;
    return ns;
}

}  // namespace bench
