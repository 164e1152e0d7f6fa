// span_avx512.cpp: the affine, perspective and affine fogged texel span
// loops with sixteen or 32 pixels a step, used when the processor has
// AVX-512 (F, BW, VL and VBMI). The coordinates step in sixteen-lane
// registers and give the texel indices exactly as the plain loops form them.
// Where a group's texels lie within one window of 64 texels (128 for the
// 8-bit texels of the fogged span) the window is read at once and each pixel
// picks its texel with one two-register permute; otherwise the group's
// texels are read one by one.
#include <cstdint>

#include "engine/cpu.h"
#include "engine/lookup8.h"
#include "raster/persp.h"
#include "raster/span.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics start their results from an undefined vector,
// which its own uninitialized-use check then reports from inside the header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define PYX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512dq")))

namespace raster {

namespace {

using U32 = std::uint32_t;

PYX_AVX512 inline __m512i lanes16(U32 start, U32 step)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(start)),
                            _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int>(step))));
}

PYX_AVX512 inline __m512i indices16(__m512i s, __m512i t)
{
    const __m512i col = _mm512_and_si512(_mm512_srli_epi32(s, 16), _mm512_set1_epi32(0xFF));
    const __m512i row = _mm512_and_si512(_mm512_srli_epi32(t, 8), _mm512_set1_epi32(0xFF00));
    return _mm512_or_si512(col, row);
}

// The low 16 bits of the sixteen lanes of a, then of b: thirty-two 16-bit
// indices in pixel order.
PYX_AVX512 inline __m512i packLow16(__m512i a, __m512i b)
{
    const __m512i sel = _mm512_setr_epi32(0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010, 0x00160014,
                                          0x001A0018, 0x001E001C, 0x00220020, 0x00260024, 0x002A0028, 0x002E002C,
                                          0x00320030, 0x00360034, 0x003A0038, 0x003E003C);
    return _mm512_permutex2var_epi16(a, sel, b);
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

// Thirty-two 16-bit texel indices p against a window of 64 texels at base:
// the texels into o, or false (nothing written) when some index lies
// outside the window.
PYX_AVX512 inline bool window64(Pixel15* o, __m512i p, U32 base, const Pixel15* tex)
{
    const __m512i off = _mm512_sub_epi16(p, _mm512_set1_epi16(static_cast<short>(base)));
    if (_mm512_test_epi16_mask(off, _mm512_set1_epi16(static_cast<short>(0xFFC0))) != 0)
        return false;
    const __m512i lo = _mm512_loadu_si512(tex + base), hi = _mm512_loadu_si512(tex + base + 32);
    _mm512_storeu_si512(o, _mm512_permutex2var_epi16(lo, off, hi));
    return true;
}

// The same for sixteen indices (the low sixteen words of p).
PYX_AVX512 inline bool window64Half(Pixel15* o, __m256i p, U32 base, const Pixel15* tex)
{
    const __m256i off = _mm256_sub_epi16(p, _mm256_set1_epi16(static_cast<short>(base)));
    if (_mm256_test_epi16_mask(off, _mm256_set1_epi16(static_cast<short>(0xFFC0))) != 0)
        return false;
    const __m512i lo = _mm512_loadu_si512(tex + base), hi = _mm512_loadu_si512(tex + base + 32);
    const __m512i r = _mm512_permutex2var_epi16(lo, _mm512_castsi256_si512(off), hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm512_castsi512_si256(r));
    return true;
}

// The next 32 pixels' texel indices in 16-bit lanes, from sixteen-lane
// coordinates that step by s16 and t16 per sixteen pixels.
PYX_AVX512 inline __m512i nextIndices32(__m512i& vs, __m512i& vt, __m512i s16, __m512i t16)
{
    const __m512i a = indices16(vs, vt);
    vs = _mm512_add_epi32(vs, s16);
    vt = _mm512_add_epi32(vt, t16);
    const __m512i b = indices16(vs, vt);
    vs = _mm512_add_epi32(vs, s16);
    vt = _mm512_add_epi32(vt, t16);
    return packLow16(a, b);
}

}  // namespace

PYX_AVX512 int spanReplaceAvx512(Pixel15* d, int n, const Pixel15* tex, U32 s, U32 ds, U32 t, U32 dt)
{
    __m512i vs = lanes16(s, ds), vt = lanes16(t, dt);
    const __m512i s16 = _mm512_set1_epi32(static_cast<int>(ds * 16u)),
                  t16 = _mm512_set1_epi32(static_cast<int>(dt * 16u));
    alignas(64) std::uint16_t ix[32];
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m512i p = nextIndices32(vs, vt, s16, t16);
        const U32 k = static_cast<U32>(i);
        const U32 first = texelIndex(s + ds * k, t + dt * k);
        const U32 last = texelIndex(s + ds * (k + 31u), t + dt * (k + 31u));
        if (window64(d + i, p, windowBase<64>(first, last), tex))
            continue;
        _mm512_store_si512(ix, p);
        for (int j = 0; j < 32; ++j)
            d[i + j] = tex[ix[j]];
    }
    return i;
}

// The affine fogged span, 32 pixels a step: the texel indices as in
// spanReplaceAvx512, their 8-bit texels read through a window of 128
// texels (two registers, one byte permute) where all 32 lie in one, the
// fog levels bits 8 to 15 of f + i * df, and each pixel's colour then read
// from the fog table at texel * 256 + level.
PYX_AVX512 int fogSpanAvx512(Pixel15* d, int n, const std::uint8_t* tex, U32 s, U32 ds, U32 t, U32 dt, U32 f, U32 df,
                             const Pixel15* table)
{
    __m512i vs = lanes16(s, ds), vt = lanes16(t, dt), vf = lanes16(f, df);
    const __m512i s16 = _mm512_set1_epi32(static_cast<int>(ds * 16u)),
                  t16 = _mm512_set1_epi32(static_cast<int>(dt * 16u)),
                  f16 = _mm512_set1_epi32(static_cast<int>(df * 16u));
    const __m512i lowByte = _mm512_set1_epi32(0xFF);
    alignas(64) std::uint16_t entry[32];
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m512i p = nextIndices32(vs, vt, s16, t16);
        const __m512i la = _mm512_and_si512(_mm512_srli_epi32(vf, 8), lowByte);
        vf = _mm512_add_epi32(vf, f16);
        const __m512i lb = _mm512_and_si512(_mm512_srli_epi32(vf, 8), lowByte);
        vf = _mm512_add_epi32(vf, f16);
        const __m512i level = packLow16(la, lb);
        const U32 k = static_cast<U32>(i);
        const U32 first = texelIndex(s + ds * k, t + dt * k);
        const U32 last = texelIndex(s + ds * (k + 31u), t + dt * (k + 31u));
        const U32 base = windowBase<128>(first, last);
        const __m512i off = _mm512_sub_epi16(p, _mm512_set1_epi16(static_cast<short>(base)));
        if (_mm512_test_epi16_mask(off, _mm512_set1_epi16(static_cast<short>(0xFF80))) == 0) {
            const __m512i lo = _mm512_loadu_si512(tex + base), hi = _mm512_loadu_si512(tex + base + 64);
            const __m512i picked =
                _mm512_permutex2var_epi8(lo, _mm512_castsi256_si512(_mm512_cvtepi16_epi8(off)), hi);
            const __m512i texel = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(picked));
            _mm512_store_si512(entry, _mm512_or_si512(_mm512_slli_epi16(texel, 8), level));
            for (int j = 0; j < 32; j += 8)
                pyx_lookup8(d + i + j, entry + j, table);
            continue;
        }
        // Texels one by one, straight into the look-ups.
        alignas(64) std::uint16_t ix[32], lv[32];
        _mm512_store_si512(ix, p);
        _mm512_store_si512(lv, level);
        asm("" : "+m"(ix), "+m"(lv));
        for (int j = 0; j < 32; ++j)
            d[i + j] = table[(static_cast<U32>(tex[ix[j]]) << 8) | lv[j]];
    }
    return i;
}

namespace {

// The perspective pieces of perspPieces (persp.h) with each piece's sixteen
// indices formed in one vector step, handed to put(i, idx, first, last, len)
// as sixteen 32-bit lanes with the piece's first and last pixel's index.
template <class Put>
PYX_AVX512 inline void perspSpan512(int count, const PerspSpanStart& st, const PerspGradients& g, Put&& put)
{
    PerspPieceWalk walk(st, count, g);
    for (int i = 0; !walk.done();) {
        const PerspPiece p = walk.next();
        const __m512i wide = indices16(lanes16(p.u, p.du), lanes16(p.v, p.dv));
        put(i, wide, texelIndex(p.u, p.v), texelIndex(p.u + 15u * p.du, p.v + 15u * p.dv), p.len);
        i += p.len;
    }
}

}  // namespace

PYX_AVX512 void perspSpanAvx512(Pixel15* d, int count, const PerspSpanStart& st, const PerspGradients& g,
                                const Pixel15* tex)
{
    alignas(32) std::uint16_t ix[16];
    perspSpan512(count, st, g, [&](int i, __m512i wide, U32 first, U32 last, int len) PYX_AVX512 {
        Pixel15* o = d + i;
        if (len == 16) {
            // A window is worth trying only when the piece's first and last
            // pixels lie on one texture row.
            if (((first ^ last) & 0xFF00u) == 0 &&
                window64Half(o, _mm512_cvtepi32_epi16(wide), windowBase<64>(first, last), tex))
                return;
            alignas(64) std::uint32_t w[16];
            _mm512_store_si512(w, wide);
            // Read the indices back from memory: one load each is cheaper
            // than the lane extracts the compiler would otherwise use.
            asm("" : "+m"(w));
            for (int j = 0; j < 16; ++j)
                o[j] = tex[w[j]];
            return;
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), _mm512_cvtepi32_epi16(wide));
        for (int j = 0; j < len; ++j)
            o[j] = tex[ix[j]];
    });
}

bool haveAvx512() { return pyx_cpuHasAvx512(); }

bool widestSpans = haveAvx512();

}  // namespace raster

#else

namespace raster {
int spanReplaceAvx512(Pixel15*, int, const Pixel15*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return 0;
}
void perspSpanAvx512(Pixel15*, int, const PerspSpanStart&, const PerspGradients&, const Pixel15*) {}
int fogSpanAvx512(Pixel15*, int, const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t, std::uint32_t, const Pixel15*)
{
    return 0;
}
bool haveAvx512() { return false; }
bool widestSpans = haveAvx512();
}  // namespace raster

#endif
