// lanes_avx512.h: the sixteen-lane pieces shared by the AVX-512 span and
// row loops (span_avx512.cpp, rows_avx512.cpp): coordinates stepped in
// lanes, texel indices, windows of texels, the float conversions of the
// scalar walks and the saturating add, each giving exactly what the scalar
// code gives. Included only where __x86_64__ and GCC's target attribute are
// available.
#pragma once
#include <cstdint>

// GCC 12's AVX-512 intrinsics start their results from an undefined vector,
// which its own uninitialized-use checks then report from inside the header.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include "engine/types.h"

#define PYX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512dq")))

namespace raster::lanes {

using U32 = std::uint32_t;

// start + k * step in lane k, wrapping.
PYX_AVX512 inline __m512i lanes16(U32 start, U32 step)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(start)),
                            _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int>(step))));
}

// The texel index of 16.16 coordinates (s, t): row (t >> 16) & 255, column
// (s >> 16) & 255.
PYX_AVX512 inline __m512i indices16(__m512i s, __m512i t)
{
    const __m512i col = _mm512_and_si512(_mm512_srli_epi32(s, 16), _mm512_set1_epi32(0xFF));
    const __m512i row = _mm512_and_si512(_mm512_srli_epi32(t, 8), _mm512_set1_epi32(0xFF00));
    return _mm512_or_si512(col, row);
}

// Start of the window for indices whose smallest is probably at one end of
// the group (they are monotonic while neither coordinate wraps), kept
// inside the 65536-texel slot.
template <U32 Texels>
inline U32 windowBase(U32 first, U32 last)
{
    const U32 base = first < last ? first : last;
    return base > 65536u - Texels ? 65536u - Texels : base;
}

// float -> int32 toward zero as truncSat does it: values beyond the range
// saturate, NaN gives 0.
PYX_AVX512 inline __m512i truncSat16(__m512 f)
{
    const __m512i r = _mm512_cvttps_epi32(f);
    const __m512i high = _mm512_mask_mov_epi32(
        r, _mm512_cmp_ps_mask(f, _mm512_set1_ps(2147483648.0f), _CMP_GE_OQ), _mm512_set1_epi32(INT32_MAX));
    return _mm512_mask_mov_epi32(high, _mm512_cmp_ps_mask(f, f, _CMP_UNORD_Q), _mm512_setzero_si512());
}

PYX_AVX512 inline __m512 ceilLanes(__m512 f)
{
    return _mm512_roundscale_ps(f, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// The truncating 32-bit division of div32 in every lane, through doubles:
// the quotient of two 32-bit integers rounded to a double never crosses the
// integer its exact value truncates to, and INT32_MIN / -1 converts to
// INT32_MIN as div32 wraps it.
PYX_AVX512 inline __m512i divTrunc16(__m512i a, __m512i b)
{
    const __m512d lo = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(a)),
                                     _mm512_cvtepi32_pd(_mm512_castsi512_si256(b)));
    const __m512d hi = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1)),
                                     _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(b, 1)));
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(lo)), _mm512_cvttpd_epi32(hi), 1);
}

// The texels of sixteen 16-bit indices p (row << 8 | column) whose lanes
// in keep matter, through a window of 128 texels, Rows texture rows by Cols
// columns (8 x 16 or 4 x 32) whose corner is base: false when some of those
// lies outside it. Rows count mod 256; the window's columns must not pass
// the end of a row.
template <int Cols>
PYX_AVX512 inline bool window128(__m256i& texels, __m256i p, __mmask16 keep, U32 base, const Pixel15* tex)
{
    static_assert(Cols == 16 || Cols == 32);
    constexpr int Rows = 128 / Cols;
    constexpr int colShift = Cols == 16 ? 4 : 3;  // row offset << 8 to row offset * Cols
    constexpr short outside = static_cast<short>(((0xFF & ~(Rows - 1)) << 8) | (0xFF & ~(Cols - 1)));
    // Row and column offsets from the corner, each mod 256.
    const __m256i off = _mm256_sub_epi8(p, _mm256_set1_epi16(static_cast<short>(base)));
    if (_mm256_mask_test_epi16_mask(keep, off, _mm256_set1_epi16(outside)) != 0)
        return false;
    // Window texel Cols * row + column: texels 0..63 in the first two
    // registers, 64..127 in the other two.
    const __m256i at =
        _mm256_ternarylogic_epi32(_mm256_srli_epi16(off, colShift), off, _mm256_set1_epi16(Cols - 1), 0xD8);
    const U32 r0 = base >> 8, c0 = base & 0xFFu;
    const Pixel15* corner = tex + (r0 << 8) + c0;
    // The 32 texels from window row k on: a whole row of 32, or rows k and
    // k + 1 of 16. Rows past texture row 255 start again at row 0.
    const bool wraps = r0 > 256u - Rows;
    auto row = [&](int k) PYX_AVX512 {
        return wraps ? tex + (((r0 + static_cast<U32>(k)) & 255u) << 8) + c0 : corner + 256 * k;
    };
    auto part = [&](int k) PYX_AVX512 {
        if constexpr (Cols == 32)
            return _mm512_loadu_si512(row(k));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row(k)));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row(k + 1)));
        return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
    };
    constexpr int step = Cols == 32 ? 1 : 2;
    const __m512i i = _mm512_castsi256_si512(at);
    const __m512i low = _mm512_permutex2var_epi16(part(0), i, part(step));
    const __m512i high = _mm512_permutex2var_epi16(part(2 * step), i, part(3 * step));
    const __mmask16 second = _mm256_test_epi16_mask(at, _mm256_set1_epi16(64));
    texels = _mm256_mask_blend_epi16(second, _mm512_castsi512_si256(low), _mm512_castsi512_si256(high));
    return true;
}

// The texels of a piece of up to 16 pixels from (u, v) stepping by
// (du, dv), the lanes of keep (the others 0), read by one gather: each
// texel as the upper half of the 32 bits that end with it, so that no read
// leaves the slot; texel 0, which has nothing before it, comes from the
// filler instead.
PYX_AVX512 inline __m256i pieceTexels(U32 u, U32 du, U32 v, U32 dv, __mmask16 keep, const Pixel15* tex)
{
    const __m512i idx = indices16(lanes16(u, du), lanes16(v, dv));
    const __mmask16 read = keep & _mm512_test_epi32_mask(idx, idx);
    const __m512i filler = _mm512_set1_epi32(static_cast<int>(static_cast<U32>(tex[0]) << 16));
    const __m512i bytes = _mm512_sub_epi32(_mm512_slli_epi32(idx, 1), _mm512_set1_epi32(2));
    const __m512i words = _mm512_mask_i32gather_epi32(filler, read, bytes, tex, 1);
    return _mm512_cvtepi32_epi16(_mm512_srli_epi32(words, 16));
}

// The pixels of the first len lanes.
inline __mmask16 firstLanes(int len) { return static_cast<__mmask16>((1u << len) - 1u); }

// addSaturate's per-pixel sum in sixteen 16-bit lanes: each 5-bit channel
// of a plus the same of b, limited to 31 (bit 15 of either is dropped).
PYX_AVX512 inline __m256i addSaturate16(__m256i a, __m256i b)
{
    const __m256i rbMask = _mm256_set1_epi16(0x7C1F), gMask = _mm256_set1_epi16(0x03E0);
    __m256i rb = _mm256_add_epi16(_mm256_and_si256(a, rbMask), _mm256_and_si256(b, rbMask));
    __m256i g = _mm256_add_epi16(_mm256_and_si256(a, gMask), _mm256_and_si256(b, gMask));
    __m256i c = _mm256_srli_epi16(_mm256_and_si256(rb, _mm256_set1_epi16(static_cast<short>(0x8020))), 5);
    rb = _mm256_or_si256(rb, _mm256_sub_epi16(_mm256_slli_epi16(c, 5), c));
    c = _mm256_srli_epi16(_mm256_and_si256(g, _mm256_set1_epi16(0x0400)), 5);
    g = _mm256_or_si256(g, _mm256_sub_epi16(_mm256_slli_epi16(c, 5), c));
    return _mm256_or_si256(_mm256_and_si256(rb, rbMask), _mm256_and_si256(g, gMask));
}

}  // namespace raster::lanes
