// span_avx512.cpp: the affine, perspective and affine fogged texel span
// loops with sixteen or 32 pixels a step, used when the processor has
// AVX-512 (F, BW, VL and VBMI). The coordinates step in sixteen-lane
// registers and give the texel indices exactly as the plain loops form them.
// Where a group's texels lie within one window of 64 texels (128 for the
// 8-bit texels of the fogged span) the window is read at once and each pixel
// picks its texel with one two-register permute; otherwise the group's
// texels are read one by one. The perspective fill also draws sixteen rows
// of a triangle together, their piece walks side by side in one register,
// with windows of 8 x 16 and 4 x 32 texels for pieces that cross texture
// rows.
#include <cstdint>

#include "engine/cpu.h"
#include "engine/lookup8.h"
#include "raster/persp.h"
#include "raster/span.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include "raster/lanes_avx512.h"

namespace raster {

namespace {

using namespace lanes;

// The low 16 bits of the sixteen lanes of a, then of b: thirty-two 16-bit
// indices in pixel order.
PYX_AVX512 inline __m512i packLow16(__m512i a, __m512i b)
{
    const __m512i sel = _mm512_setr_epi32(0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010, 0x00160014,
                                          0x001A0018, 0x001E001C, 0x00220020, 0x00260024, 0x002A0028, 0x002E002C,
                                          0x00320030, 0x00360034, 0x003A0038, 0x003E003C);
    return _mm512_permutex2var_epi16(a, sel, b);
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
        for (int j = 0; j < 32; j += 8)
            pyx_lookup8(d + i + j, ix + j, tex);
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

// The texels of a piece's first len (at most 16) indices, read one by one;
// Len = 16 gives a whole piece, its texels gathered eight to a register and
// stored together.
template <int Len = 0>
PYX_AVX512 __attribute__((always_inline)) inline void texelsOneByOne(Pixel15* o, __m512i wide, const Pixel15* tex,
                                                                    int len = Len)
{
    if constexpr (Len == 16) {
        alignas(32) std::uint16_t h[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(h), _mm512_cvtepi32_epi16(wide));
        pyx_lookup8(o, h, tex);
        pyx_lookup8(o + 8, h + 8, tex);
    } else {
        alignas(64) std::uint32_t w[16];
        _mm512_store_si512(w, wide);
        // Read the indices back from memory: one load each is cheaper than
        // the lane extracts the compiler would otherwise use.
        asm("" : "+m"(w));
        for (int j = 0; j < len; ++j)
            o[j] = tex[w[j]];
    }
}

PYX_AVX512 void perspSpanAvx512(Pixel15* d, int count, const PerspSpanStart& st, const PerspGradients& g,
                                const Pixel15* tex)
{
    perspSpan512(count, st, g, [&](int i, __m512i wide, U32 first, U32 last, int len) PYX_AVX512 {
        Pixel15* o = d + i;
        if (len == 16) {
            // A window is worth trying only when the piece's first and last
            // pixels lie on one texture row.
            if (((first ^ last) & 0xFF00u) == 0 &&
                window64Half(o, _mm512_cvtepi32_epi16(wide), windowBase<64>(first, last), tex))
                return;
            texelsOneByOne<16>(o, wide, tex);
            return;
        }
        texelsOneByOne(o, wide, tex, len);
    });
}

namespace {

// The signed 8-bit difference b - a of the low bytes of each lane.
PYX_AVX512 inline __m512i byteDelta(__m512i a, __m512i b)
{
    return _mm512_srai_epi32(_mm512_slli_epi32(_mm512_sub_epi32(b, a), 24), 24);
}

// Lanes whose first-to-last texel steps, dr rows and dc columns, fit a
// window Rows x Cols with its corner column c0.
template <int Cols>
PYX_AVX512 inline __mmask16 fitsWindow(__m512i dr, __m512i dc, __m512i c0)
{
    constexpr int Rows = 128 / Cols;
    return _mm512_cmple_epu32_mask(_mm512_abs_epi32(dr), _mm512_set1_epi32(Rows - 1)) &
           _mm512_cmple_epu32_mask(_mm512_abs_epi32(dc), _mm512_set1_epi32(Cols - 1)) &
           _mm512_cmple_epu32_mask(c0, _mm512_set1_epi32(256 - Cols));
}

}  // namespace

// The piece walks of up to sixteen rows, one row a lane, then the pieces
// drawn. The walks' running sums, divisions and roundings are the same
// operations as PerspPieceWalk's, lane by lane. With each piece's start and
// steps the walk also puts the piece's first and last texel in a corner of a
// window, and sorts the pieces into three lists: whole pieces that fit a
// window of 8 rows by 16 columns, whole pieces that fit one of 4 rows by 32
// columns, and the others, whose texels are read one by one. Each list is
// drawn in a loop of its own, so that the choice costs no mispredicted
// branch.
PYX_AVX512 void perspRowsAvx512(const PerspRowSpan* spans, int rows, const PerspGradients& g, const Pixel15* tex)
{
    constexpr int kPieces = kPerspRowPixels / 16;
    constexpr int kListRoom = kPieces * 16 + 16;  // one register's overrun
    struct Pieces {
        alignas(64) std::uint32_t u[kPieces][16], du[kPieces][16], v[kPieces][16], dv[kPieces][16],
            base[kPieces][16];
        // Piece j of row r as 16 * j + r.
        alignas(64) std::uint16_t square[kListRoom], flat[kListRoom], other[kListRoom];
    };
    static Pieces pc;

    alignas(64) std::int32_t u0[16] = {}, v0[16] = {}, counts[16] = {};
    alignas(64) float uz0[16] = {}, vz0[16] = {}, oz0[16];
    int most = 0;
    for (int r = 0; r < 16; ++r)
        oz0[r] = 1.0f;
    for (int r = 0; r < rows; ++r) {
        const PerspSpanStart& st = spans[r].st;
        u0[r] = st.u;
        v0[r] = st.v;
        uz0[r] = st.uz;
        vz0[r] = st.vz;
        oz0[r] = st.oz;
        counts[r] = spans[r].count;
        most = spans[r].count > most ? spans[r].count : most;
    }
    const int pieces = (most + 15) / 16;
    __m512i up = _mm512_load_si512(u0), vp = _mm512_load_si512(v0);
    __m512 uz = _mm512_load_ps(uz0), vz = _mm512_load_ps(vz0), oz = _mm512_load_ps(oz0);
    const __m512i count = _mm512_load_si512(counts);
    const __m512 gu = _mm512_set1_ps(g.Guz), gv = _mm512_set1_ps(g.Gvz), go = _mm512_set1_ps(g.Goz);
    const __m512 scale = _mm512_set1_ps(65536.0f);
    const __m512i fifteen = _mm512_set1_epi32(15), byte = _mm512_set1_epi32(0xFF);
    __m512i entry = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int squares = 0, flats = 0, others = 0;
    auto append = [](std::uint16_t* list, int& n, __mmask16 m, __m512i e) PYX_AVX512 {
        const __m256i picked = _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(m, e));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + n), picked);
        n += __builtin_popcount(m);
    };
    for (int j = 0; j < pieces; ++j) {
        const __m512 k = _mm512_div_ps(scale, oz);
        const __m512i ue = _mm512_cvtps_epi32(_mm512_mul_ps(uz, k));
        const __m512i ve = _mm512_cvtps_epi32(_mm512_mul_ps(vz, k));
        const __m512i du = _mm512_srai_epi32(_mm512_sub_epi32(ue, up), 4);
        const __m512i dv = _mm512_srai_epi32(_mm512_sub_epi32(ve, vp), 4);
        _mm512_store_si512(pc.u[j], up);
        _mm512_store_si512(pc.du[j], du);
        _mm512_store_si512(pc.v[j], vp);
        _mm512_store_si512(pc.dv[j], dv);
        // The corner: the smaller row and column of the piece's first and
        // last texel, taken mod 256.
        const __m512i first = indices16(up, vp);
        const __m512i last = indices16(_mm512_add_epi32(up, _mm512_mullo_epi32(du, fifteen)),
                                       _mm512_add_epi32(vp, _mm512_mullo_epi32(dv, fifteen)));
        const __m512i rowF = _mm512_srli_epi32(first, 8), rowL = _mm512_srli_epi32(last, 8);
        const __m512i colF = _mm512_and_si512(first, byte), colL = _mm512_and_si512(last, byte);
        const __m512i dr = byteDelta(rowF, rowL), dc = byteDelta(colF, colL);
        const __m512i zero = _mm512_setzero_si512();
        const __m512i r0 = _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(dr, zero), rowF, rowL);
        const __m512i c0 = _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(dc, zero), colF, colL);
        _mm512_store_si512(pc.base[j], _mm512_or_si512(_mm512_slli_epi32(r0, 8), c0));
        const __mmask16 live = _mm512_cmpgt_epi32_mask(count, _mm512_set1_epi32(16 * j));
        const __mmask16 whole = _mm512_cmpge_epi32_mask(count, _mm512_set1_epi32(16 * j + 16));
        const __mmask16 square = whole & fitsWindow<16>(dr, dc, c0);
        const __mmask16 flat = whole & static_cast<__mmask16>(~square) & fitsWindow<32>(dr, dc, c0);
        append(pc.square, squares, square, entry);
        append(pc.flat, flats, flat, entry);
        append(pc.other, others, live & static_cast<__mmask16>(~(square | flat)), entry);
        entry = _mm512_add_epi32(entry, _mm512_set1_epi32(16));
        up = ue;
        vp = ve;
        uz = _mm512_add_ps(uz, gu);
        vz = _mm512_add_ps(vz, gv);
        oz = _mm512_add_ps(oz, go);
    }

    auto indicesOf = [&](int j, int r) PYX_AVX512 {
        return indices16(lanes16(pc.u[j][r], pc.du[j][r]), lanes16(pc.v[j][r], pc.dv[j][r]));
    };
    // Pieces whose inner texels leave the window (coordinates that wrap
    // within the piece) read theirs one by one.
    auto throughWindows = [&]<int Cols>(const std::uint16_t* list, int n) PYX_AVX512 {
        for (int e = 0; e < n; ++e) {
            const int j = list[e] >> 4, r = list[e] & 15;
            const __m512i wide = indicesOf(j, r);
            Pixel15* o = spans[r].d + 16 * j;
            __m256i texels;
            if (window128<Cols>(texels, _mm512_cvtepi32_epi16(wide), 0xFFFF, pc.base[j][r], tex))
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), texels);
            else
                texelsOneByOne<16>(o, wide, tex);
        }
    };
    throughWindows.template operator()<16>(pc.square, squares);
    throughWindows.template operator()<32>(pc.flat, flats);
    for (int e = 0; e < others; ++e) {
        const int j = pc.other[e] >> 4, r = pc.other[e] & 15;
        const int left = spans[r].count - 16 * j;
        if (left >= 16)
            texelsOneByOne<16>(spans[r].d + 16 * j, indicesOf(j, r), tex);
        else
            texelsOneByOne(spans[r].d + 16 * j, indicesOf(j, r), tex, left);
    }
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
void perspRowsAvx512(const PerspRowSpan*, int, const PerspGradients&, const Pixel15*) {}
int fogSpanAvx512(Pixel15*, int, const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t, std::uint32_t, const Pixel15*)
{
    return 0;
}
bool haveAvx512() { return false; }
bool widestSpans = haveAvx512();
}  // namespace raster

#endif
