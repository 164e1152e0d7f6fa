// span_avx2.cpp: the texel span loops eight pixels at a time with AVX2
// gathers, used when the processor has them. Texel addresses are formed
// exactly as in the plain loops; each gather reads the aligned 32-bit word
// holding the texel, so no read leaves the texture's slot.
#include <cstdint>

#include "raster/span.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace raster {

namespace {

__attribute__((target("avx2"))) inline __m256i lanes(std::uint32_t start, std::uint32_t step)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start)),
                            _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(step))));
}

__attribute__((target("avx2"))) inline __m256i indices(__m256i s, __m256i t)
{
    const __m256i col = _mm256_and_si256(_mm256_srli_epi32(s, 16), _mm256_set1_epi32(0xFF));
    const __m256i row = _mm256_and_si256(_mm256_srli_epi32(t, 8), _mm256_set1_epi32(0xFF00));
    return _mm256_or_si256(col, row);
}

// Eight 16-bit words of base at the eight indices.
__attribute__((target("avx2"))) inline __m128i gather16(const Pixel15* base, __m256i idx)
{
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), _mm256_srli_epi32(idx, 1), 4);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(idx, _mm256_set1_epi32(1)), 4);
    const __m256i v = _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFFFF));
    return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

}  // namespace

__attribute__((target("avx2"))) int spanReplaceAvx2(Pixel15* d, int n, const Pixel15* tex, std::uint32_t s,
                                                     std::uint32_t ds, std::uint32_t t, std::uint32_t dt)
{
    __m256i vs = lanes(s, ds), vt = lanes(t, dt);
    const __m256i s8 = _mm256_set1_epi32(static_cast<int>(ds * 8u)), t8 = _mm256_set1_epi32(static_cast<int>(dt * 8u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), gather16(tex, indices(vs, vt)));
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
    }
    return i;
}

__attribute__((target("avx2"))) int spanIndex8Avx2(std::uint8_t* d, int n, const std::uint8_t* tex, std::uint32_t s,
                                                    std::uint32_t ds, std::uint32_t t, std::uint32_t dt)
{
    __m256i vs = lanes(s, ds), vt = lanes(t, dt);
    const __m256i s8 = _mm256_set1_epi32(static_cast<int>(ds * 8u)), t8 = _mm256_set1_epi32(static_cast<int>(dt * 8u));
    const __m256i three = _mm256_set1_epi32(3), byte = _mm256_set1_epi32(0xFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i idx = indices(vs, vt);
        const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex), _mm256_srli_epi32(idx, 2), 4);
        const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(idx, three), 3);
        const __m256i v = _mm256_and_si256(_mm256_srlv_epi32(words, shift), byte);
        const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(w, w));
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
    }
    return i;
}

__attribute__((target("avx2"))) int fogCombineAvx2(Pixel15* d, int n, const std::uint8_t* idx, const std::uint8_t* lv,
                                                    const Pixel15* table)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(idx + i)));
        const __m256i l = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lv + i)));
        const __m256i k = _mm256_or_si256(_mm256_slli_epi32(c, 8), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), gather16(table, k));
    }
    return i;
}

bool haveAvx2()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

bool wideSpans = haveAvx2();

}  // namespace raster

#else

namespace raster {
bool wideSpans = false;
int spanReplaceAvx2(Pixel15*, int, const Pixel15*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
int spanIndex8Avx2(std::uint8_t*, int, const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return 0;
}
int fogCombineAvx2(Pixel15*, int, const std::uint8_t*, const std::uint8_t*, const Pixel15*) { return 0; }
bool haveAvx2() { return false; }
}  // namespace raster

#endif
