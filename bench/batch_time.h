// batch_time.h: timing shared by the benchmarks. A routine is timed in
// batches in thread CPU time, and after each of its batches one batch of its
// reference (mostly a memcpy of one frame) is timed too. The ratio reported
// is the lower quartile of the routine's batches over the lower quartile of
// the reference's: both are sampled over the same stretch of time, so a
// machine that slows down for a while (a busy neighbour on a shared core,
// the clock ramping) slows both, and a single batch the clock under-counts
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

// Time per call of one batch of op.
template <typename Op>
double oneBatchNs(Op& op, int batch)
{
    const double t0 = cpuNs();
    for (int i = 0; i < batch; ++i) {
        op();
        benchmark::ClobberMemory();
    }
    return (cpuNs() - t0) / batch;
}

// A memcpy of one 320 x 240 RGB555 frame, the reference of the fills and
// effects. Its first use runs copies for a fifth of a second so that the
// processor has reached its working clock.
struct FrameCopy {
    static constexpr int n = 320 * 240;
    std::vector<Pixel15> a = std::vector<Pixel15>(n, 0x1234), b = std::vector<Pixel15>(n);
    FrameCopy()
    {
        for (const double start = cpuNs(); cpuNs() - start < 2e8;)
            (*this)();
    }
    void operator()()
    {
        std::memcpy(b.data(), a.data(), n * sizeof(Pixel15));
        benchmark::DoNotOptimize(b.data());
    }
};

inline FrameCopy& frameCopy()
{
    static FrameCopy copy;
    return copy;
}

// Runs op once per benchmark iteration, with a batch of reference between
// its batches (not counted in the benchmark's own time), and sets counter
// to op's time per call over reference's and "reference_ns" to the
// latter. Returns op's time per call in ns.
template <typename Ref, typename Op>
double reportBatchTime(benchmark::State& state, Ref&& reference, const char* counter, int batch, Op op)
{
    std::vector<double> times, referenceTimes;
    int inBatch = 0;
    double t0 = cpuNs();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
        if (++inBatch == batch) {
            times.push_back((cpuNs() - t0) / batch);
            state.PauseTiming();
            referenceTimes.push_back(oneBatchNs(reference, batch));
            state.ResumeTiming();
            inBatch = 0;
            t0 = cpuNs();
        }
    }
    const double ns = lowerQuartile(std::move(times));
    const double referenceNs = lowerQuartile(std::move(referenceTimes));
    if (ns < 1e30) {
        state.counters[counter] = ns / referenceNs;
        state.counters["reference_ns"] = referenceNs;
    }
    return ns;
}

}  // namespace bench
