// lanes_avx512.h: the sixteen-lane pieces shared by the AVX-512 span and
// row loops (span_avx512.cpp, rows_avx512.cpp): coordinates stepped in
// lanes, texel indices, windows of texels, the float conversions of the
// scalar walks and the saturating add, each giving exactly what the scalar
// code gives. Included only where __x86_64__ and GCC's target attribute are
// available.
#pragma once
#include <cstdint>

// GCC 12's AVX-512 intrinsics start their results from an undefined vector,
// which its own uninitialized-use check then reports from inside the header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

// Eight table entries by eight 16-bit indices into one register.
inline __m128i lookup8(const std::uint16_t* index, const Pixel15* table)
{
    std::uint64_t e, f;
    __builtin_memcpy(&e, index, 8);
    __builtin_memcpy(&f, index + 4, 8);
    __m128i p = _mm_cvtsi32_si128(table[e & 0xFFFF]);
    p = _mm_insert_epi16(p, table[(e >> 16) & 0xFFFF], 1);
    p = _mm_insert_epi16(p, table[(e >> 32) & 0xFFFF], 2);
    p = _mm_insert_epi16(p, table[e >> 48], 3);
    p = _mm_insert_epi16(p, table[f & 0xFFFF], 4);
    p = _mm_insert_epi16(p, table[(f >> 16) & 0xFFFF], 5);
    p = _mm_insert_epi16(p, table[(f >> 32) & 0xFFFF], 6);
    p = _mm_insert_epi16(p, table[f >> 48], 7);
    return p;
}

// The texels of sixteen indices (32-bit lanes, each below 65536) whose
// lanes in keep matter: through a window of 64 texels at base where those
// all fall in it, else one by one.
PYX_AVX512 inline __m256i texels16(__m512i wide, __mmask16 keep, U32 base, const Pixel15* tex)
{
    const __m256i p = _mm512_cvtepi32_epi16(wide);
    const __m256i off = _mm256_sub_epi16(p, _mm256_set1_epi16(static_cast<short>(base)));
    if (_mm256_mask_test_epi16_mask(keep, off, _mm256_set1_epi16(static_cast<short>(0xFFC0))) == 0) {
        const __m512i lo = _mm512_loadu_si512(tex + base), hi = _mm512_loadu_si512(tex + base + 32);
        return _mm512_castsi512_si256(_mm512_permutex2var_epi16(lo, _mm512_castsi256_si512(off), hi));
    }
    alignas(32) std::uint16_t h[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), p);
    // Read the indices back from memory: one load each is cheaper than the
    // lane extracts the compiler would otherwise use.
    asm("" : "+m"(h));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lookup8(h, tex)), lookup8(h + 8, tex), 1);
}

// The texels of a piece of len (1 to 16) pixels from (u, v) stepping by
// (du, dv); keep holds the piece's lanes.
PYX_AVX512 inline __m256i pieceTexels(U32 u, U32 du, U32 v, U32 dv, int len, __mmask16 keep, const Pixel15* tex)
{
    const U32 last = static_cast<U32>(len - 1);
    const U32 first = ((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu);
    const U32 end = (((v + dv * last) >> 8) & 0xFF00u) | (((u + du * last) >> 16) & 0xFFu);
    return texels16(indices16(lanes16(u, du), lanes16(v, dv)), keep, windowBase<64>(first, end), tex);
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
