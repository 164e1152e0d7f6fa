// fixed.h: number conversions of the rasterizer (float to integer, 16.16
// helpers) and the span-wide saturating add.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define PYX_RASTER_SSE 1
#endif

#include "engine/types.h"

namespace raster {

// float -> int32 toward zero; values beyond the range saturate, NaN gives 0,
// so a degenerate slope can never trap or wrap into a wild value.
inline std::int32_t truncSat(float f)
{
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (!(f > -2147483648.0f))
        return f != f ? 0 : INT32_MIN;
    return static_cast<std::int32_t>(f);
}

// float -> int32 to nearest, ties to even (the FPU's default rounding).
// Out-of-range values give INT32_MIN.
inline std::int32_t nearest(float f)
{
#ifdef PYX_RASTER_SSE
    return _mm_cvtss_si32(_mm_set_ss(f));
#else
    if (!(f > -2147483648.0f && f < 2147483648.0f))
        return INT32_MIN;
    return static_cast<std::int32_t>(std::nearbyint(f));
#endif
}

// Wrapping 32-bit arithmetic on 16.16 values.
inline std::int32_t add32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t mul32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Truncating 32-bit division that cannot trap (INT32_MIN / -1 wraps).
inline std::int32_t div32(std::int32_t a, std::int32_t b)
{
    if (b == -1)
        return sub32(0, a);
    return a / b;
}

// Ceiling of a 16.16 value: (v + 65535) >> 16, the sum wrapping.
inline std::int32_t ceil16(std::int32_t v) { return add32(v, 65535) >> 16; }

// Saturating add of count pixels of src onto dst, per 5-bit channel; bit 15
// of every result is 0. Four pixels per 64-bit word: red and blue are summed
// together, green apart, and the carries above each channel become masks.
inline void spanAddSaturate(Pixel15* dst, const Pixel15* src, int count)
{
    constexpr std::uint64_t RB = 0x7C1F7C1F7C1F7C1Full;
    constexpr std::uint64_t G = 0x03E003E003E003E0ull;
    constexpr std::uint64_t CRB = 0x8020802080208020ull;
    constexpr std::uint64_t CG = 0x0400040004000400ull;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        std::uint64_t rb = (a & RB) + (b & RB);
        std::uint64_t g = (a & G) + (b & G);
        std::uint64_t c = rb & CRB;
        rb = (rb | (c - (c >> 5))) & RB;
        c = g & CG;
        g = (g | (c - (c >> 5))) & G;
        const std::uint64_t r = rb | g;
        std::memcpy(dst + i, &r, 8);
    }
    for (; i < count; ++i) {
        std::uint32_t rb = (dst[i] & 0x7C1Fu) + (src[i] & 0x7C1Fu);
        std::uint32_t g = (dst[i] & 0x03E0u) + (src[i] & 0x03E0u);
        std::uint32_t c = rb & 0x8020u;
        rb = (rb | (c - (c >> 5))) & 0x7C1Fu;
        c = g & 0x0400u;
        g = (g | (c - (c >> 5))) & 0x03E0u;
        dst[i] = static_cast<Pixel15>(rb | g);
    }
}

}  // namespace raster
