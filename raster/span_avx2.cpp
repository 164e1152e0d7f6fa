// span_avx2.cpp: the texel span loops eight pixels at a time, used when the
// processor has AVX2: the eight 16.16 coordinate pairs step in vector
// registers and give eight texel indices at once (formed exactly as in the
// plain loops), then the texels are read one by one.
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

}  // namespace

__attribute__((target("avx2"))) int spanReplaceAvx2(Pixel15* d, int n, const Pixel15* tex, std::uint32_t s,
                                                     std::uint32_t ds, std::uint32_t t, std::uint32_t dt)
{
    __m256i vs = lanes(s, ds), vt = lanes(t, dt);
    const __m256i s8 = _mm256_set1_epi32(static_cast<int>(ds * 8u)), t8 = _mm256_set1_epi32(static_cast<int>(dt * 8u));
    int i = 0;
    alignas(32) std::uint32_t ix[8];
    for (; i + 8 <= n; i += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), indices(vs, vt));
        Pixel15* o = d + i;
        o[0] = tex[ix[0]];
        o[1] = tex[ix[1]];
        o[2] = tex[ix[2]];
        o[3] = tex[ix[3]];
        o[4] = tex[ix[4]];
        o[5] = tex[ix[5]];
        o[6] = tex[ix[6]];
        o[7] = tex[ix[7]];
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
    int i = 0;
    alignas(32) std::uint32_t ix[8];
    for (; i + 8 <= n; i += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), indices(vs, vt));
        std::uint8_t* o = d + i;
        for (int k = 0; k < 8; ++k)
            o[k] = tex[ix[k]];
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
    }
    return i;
}

__attribute__((target("avx2"))) int fogCombineAvx2(Pixel15* d, int n, const std::uint8_t* idx, const std::uint8_t* lv,
                                                    const Pixel15* table)
{
    int i = 0;
    alignas(32) std::uint32_t ix[8];
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(idx + i)));
        const __m256i l = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lv + i)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), _mm256_or_si256(_mm256_slli_epi32(c, 8), l));
        Pixel15* o = d + i;
        for (int k = 0; k < 8; ++k)
            o[k] = table[ix[k]];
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
