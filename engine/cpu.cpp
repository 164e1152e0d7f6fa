// cpu.cpp: the processor's vector instruction sets, asked once.
#include "engine/cpu.h"

#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

// Asked once: the lambda runs on the first call and sets the static, and later calls return it.
bool pyx_cpuHasAvx2()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

bool pyx_cpuHasAvx512()
{
    // False unless all five are present: AVX-512F without any one of BW, VL, DQ or VBMI reports
    // false.
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return yes;
}

#else

// Elsewhere the wider versions are never chosen.
bool pyx_cpuHasAvx2() { return false; }
bool pyx_cpuHasAvx512() { return false; }

#endif

// Half-open ranges: a at 100 for 4 bytes and b at 104 share nothing, since 104 < 104 fails; b at
// 103 overlaps.
bool pyx_rangesOverlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes)
{
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}
