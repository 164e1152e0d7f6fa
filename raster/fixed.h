// fixed.h: number conversions of the rasterizer (float to integer, 16.16
// helpers).
#pragma once
#include <cmath>
#include <cstdint>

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

}  // namespace raster
