// span_avx2.cpp: the texel span loops eight pixels at a time, used when the
// processor has AVX2: the eight 16.16 coordinate pairs step in vector
// registers and give eight texel indices at once (formed exactly as in the
// plain loops). Where sixteen pixels' texels lie within 16 or 32 consecutive
// texels they are read as one window and picked by byte shuffles; otherwise
// they are read one by one. The fog spans draw texel, level and fog colour in
// one pass.
#include <cstdint>

#include "engine/cpu.h"
#include "raster/persp.h"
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

// Whether sixteen pixels stepping by (ds, dt) are worth trying as one
// window of Texels texels: less than Texels / 16 columns per pixel and a row
// change at most every sixteen pixels.
template <int Texels>
inline bool closeTexels(std::uint32_t ds, std::uint32_t dt)
{
    constexpr std::uint32_t limit = Texels * 4096u;
    return ds + limit < 2 * limit && dt + 0x1000u < 0x2000u;
}

// Two vectors of eight indices (pixels 0-7 and 8-15) as sixteen 16-bit
// lanes in pixel order.
__attribute__((target("avx2"))) inline __m256i pack16(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

// Sixteen texels whose indices (p, sixteen 16-bit lanes) all fall within
// Texels (16 or 32) consecutive texels of the slot, as when a texture is
// magnified or slightly minified: the window is read at once and each pixel
// picks its own by byte shuffles. Returns false, writing nothing, when they
// do not.
template <int Texels>
__attribute__((target("avx2"))) inline bool windowTexels(Pixel15* o, __m256i p, const Pixel15* tex)
{
    const __m128i m = _mm_min_epu16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
    std::uint32_t base = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(m))) & 0xFFFFu;
    if (base > 65536u - Texels)
        base = 65536u - Texels;
    const __m256i off = _mm256_sub_epi16(p, _mm256_set1_epi16(static_cast<short>(base)));
    if (!_mm256_testz_si256(off, _mm256_set1_epi16(static_cast<short>(0x10000 - Texels))))
        return false;
    const Pixel15* w = tex + base;
    // Byte pair 2 (off & 7), 2 (off & 7) + 1 of each group of eight texels.
    const __m256i x = _mm256_slli_epi16(_mm256_and_si256(off, _mm256_set1_epi16(7)), 1);
    const __m256i ctrl = _mm256_add_epi16(_mm256_or_si256(x, _mm256_slli_epi16(x, 8)), _mm256_set1_epi16(0x0100));
    // off is 0 to Texels - 1 here, so signed comparisons are exact.
    __m256i odd;
    if constexpr (Texels == 16) {
        odd = _mm256_cmpgt_epi16(off, _mm256_set1_epi16(7));
    } else {
        const __m256i bit3 = _mm256_set1_epi16(8);
        odd = _mm256_cmpeq_epi16(_mm256_and_si256(off, bit3), bit3);
    }
    auto group = [w, ctrl](int k) __attribute__((target("avx2"))) {
        return _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * k))), ctrl);
    };
    __m256i r = _mm256_blendv_epi8(group(0), group(1), odd);
    if constexpr (Texels == 32) {
        const __m256i upper = _mm256_cmpgt_epi16(off, _mm256_set1_epi16(15));
        r = _mm256_blendv_epi8(r, _mm256_blendv_epi8(group(2), group(3), odd), upper);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), r);
    return true;
}

// Sixteen texels by a window of Texels texels (0: none) where they fall in
// one, else one by one.
template <int Texels>
__attribute__((target("avx2"))) inline void texels16(Pixel15* o, __m256i a, __m256i b, const Pixel15* tex)
{
    if constexpr (Texels > 0) {
        if (windowTexels<Texels>(o, pack16(a, b), tex))
            return;
    }
    alignas(32) std::uint32_t ix[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ix), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ix + 8), b);
    for (int k = 0; k < 16; ++k)
        o[k] = tex[ix[k]];
}

// The affine span's sixteen-pixel groups with a window of Texels texels;
// returns the pixels drawn.
template <int Texels>
__attribute__((target("avx2"))) inline int replaceGroups(Pixel15* d, int n, const Pixel15* tex, __m256i& vs,
                                                         __m256i& vt, __m256i s8, __m256i t8)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = indices(vs, vt);
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
        const __m256i b = indices(vs, vt);
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
        texels16<Texels>(d + i, a, b, tex);
    }
    return i;
}

// The window worth trying for steps (ds, dt): 16, 32 or none (0).
inline int windowFor(std::uint32_t ds, std::uint32_t dt)
{
    return closeTexels<16>(ds, dt) ? 16 : closeTexels<32>(ds, dt) ? 32 : 0;
}

}  // namespace

__attribute__((target("avx2"))) int spanReplaceAvx2(Pixel15* d, int n, const Pixel15* tex, std::uint32_t s,
                                                     std::uint32_t ds, std::uint32_t t, std::uint32_t dt)
{
    __m256i vs = lanes(s, ds), vt = lanes(t, dt);
    const __m256i s8 = _mm256_set1_epi32(static_cast<int>(ds * 8u)), t8 = _mm256_set1_epi32(static_cast<int>(dt * 8u));
    int i = 0;
    alignas(32) std::uint32_t ix[16];
    const int window = windowFor(ds, dt);
    if (window == 16)
        i = replaceGroups<16>(d, n, tex, vs, vt, s8, t8);
    else if (window == 32)
        i = replaceGroups<32>(d, n, tex, vs, vt, s8, t8);
    for (; i + 8 <= n; i += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), indices(vs, vt));
        for (int k = 0; k < 8; ++k)
            d[i + k] = tex[ix[k]];
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
    }
    return i;
}

namespace {

// The fog levels of eight pixels: bits 8 to 15 of the 8.8 ramp f + k * df.
__attribute__((target("avx2"))) inline __m256i fogLevels8(std::uint32_t f, std::uint32_t df)
{
    return _mm256_and_si256(_mm256_srli_epi32(lanes(f, df), 8), _mm256_set1_epi32(0xFF));
}

// Eight fogged pixels: the 8-bit texel of each index, then its fog-table
// entry at that level.
inline void fogPixels8(Pixel15* __restrict o, const std::uint32_t* ix, const std::uint32_t* lv,
                       const std::uint8_t* __restrict tex, const Pixel15* __restrict table)
{
    for (int k = 0; k < 8; ++k)
        o[k] = table[(static_cast<std::uint32_t>(tex[ix[k]]) << 8) | lv[k]];
}

}  // namespace

__attribute__((target("avx2"))) int fogSpanAvx2(Pixel15* d, int n, const std::uint8_t* tex, std::uint32_t s,
                                                 std::uint32_t ds, std::uint32_t t, std::uint32_t dt, std::uint32_t f,
                                                 std::uint32_t df, const Pixel15* table)
{
    __m256i vs = lanes(s, ds), vt = lanes(t, dt);
    const __m256i s8 = _mm256_set1_epi32(static_cast<int>(ds * 8u)), t8 = _mm256_set1_epi32(static_cast<int>(dt * 8u));
    alignas(32) std::uint32_t ix[8], lv[8];
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), indices(vs, vt));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lv), fogLevels8(f + df * static_cast<std::uint32_t>(i), df));
        // Read the indices and levels back from memory: one load each is
        // cheaper than the lane extracts the compiler would otherwise use.
        asm("" : "+m"(ix), "+m"(lv));
        fogPixels8(d + i, ix, lv, tex, table);
        vs = _mm256_add_epi32(vs, s8);
        vt = _mm256_add_epi32(vt, t8);
    }
    return i;
}

namespace {

// A perspective span: the 16-pixel pieces of perspPieces (persp.h),
// each piece's sixteen indices formed in two vector steps and handed to
// put(i, a, b, ix, len, window): a and b hold the indices of pixels 0-7 and
// 8-15, stored also in ix; window is the window of texels worth trying for
// a whole piece (windowFor).
template <class Put>
__attribute__((target("avx2"))) inline void perspSpan(int count, const PerspSpanStart& st, const PerspGradients& g,
                                                      Put&& put)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    alignas(32) std::uint32_t ix[16];
    PerspPieceWalk walk(st, count, g);
    for (int i = 0; !walk.done();) {
        const PerspPiece p = walk.next();
        const __m256i vdu = _mm256_set1_epi32(static_cast<int>(p.du)), vdv = _mm256_set1_epi32(static_cast<int>(p.dv));
        __m256i su = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p.u)), _mm256_mullo_epi32(lane, vdu));
        __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p.v)), _mm256_mullo_epi32(lane, vdv));
        const __m256i a = indices(su, sv);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), a);
        su = _mm256_add_epi32(su, _mm256_slli_epi32(vdu, 3));
        sv = _mm256_add_epi32(sv, _mm256_slli_epi32(vdv, 3));
        const __m256i b = indices(su, sv);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix + 8), b);
        put(i, a, b, ix, p.len, p.len == 16 ? windowFor(p.du, p.dv) : 0);
        i += p.len;
    }
}

}  // namespace

__attribute__((target("avx2"))) void perspSpanAvx2(Pixel15* d, int count, const PerspSpanStart& st,
                                                    const PerspGradients& g, const Pixel15* tex)
{
    perspSpan(count, st, g, [d, tex](int i, __m256i a, __m256i b, const std::uint32_t* ix, int len, int window)
                                __attribute__((target("avx2"))) {
        Pixel15* __restrict o = d + i;
        if (len == 16) {
            if (window == 16)
                texels16<16>(o, a, b, tex);
            else if (window == 32)
                texels16<32>(o, a, b, tex);
            else
                texels16<0>(o, a, b, tex);
            return;
        }
        for (int j = 0; j < len; ++j)
            o[j] = tex[ix[j]];
    });
}

__attribute__((target("avx2"))) void perspFogSpanAvx2(Pixel15* d, int count, const PerspSpanStart& st,
                                                       const PerspGradients& g, const std::uint8_t* tex,
                                                       std::uint32_t f, std::uint32_t df, const Pixel15* table)
{
    alignas(32) std::uint32_t lv[16];
    perspSpan(count, st, g, [&](int i, __m256i, __m256i, const std::uint32_t* ix, int len, int)
                                __attribute__((target("avx2"))) {
        const std::uint32_t fi = f + df * static_cast<std::uint32_t>(i);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lv), fogLevels8(fi, df));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lv + 8), fogLevels8(fi + df * 8u, df));
        if (len == 16) {
            fogPixels8(d + i, ix, lv, tex, table);
            fogPixels8(d + i + 8, ix + 8, lv + 8, tex, table);
        } else {
            for (int j = 0; j < len; ++j)
                d[i + j] = table[(static_cast<std::uint32_t>(tex[ix[j]]) << 8) | lv[j]];
        }
    });
}

__attribute__((target("avx2"))) void spanFillAvx2(Pixel15* d, int n, Pixel15 color)
{
    const __m256i c = _mm256_set1_epi16(static_cast<short>(color));
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 16), c);
    }
    for (; i + 16 <= n; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), c);
    for (; i < n; ++i)
        d[i] = color;
}

bool haveAvx2() { return pyx_cpuHasAvx2(); }

bool wideSpans = haveAvx2();

}  // namespace raster

#else

namespace raster {
bool wideSpans = false;
void spanFillAvx2(Pixel15*, int, Pixel15) {}
int spanReplaceAvx2(Pixel15*, int, const Pixel15*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
void perspSpanAvx2(Pixel15*, int, const PerspSpanStart&, const PerspGradients&, const Pixel15*) {}
void perspFogSpanAvx2(Pixel15*, int, const PerspSpanStart&, const PerspGradients&, const std::uint8_t*, std::uint32_t,
                      std::uint32_t, const Pixel15*)
{
}
int fogSpanAvx2(Pixel15*, int, const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                std::uint32_t, std::uint32_t, const Pixel15*)
{
    return 0;
}
bool haveAvx2() { return false; }
}  // namespace raster

#endif
