// rows_avx512.cpp: the rows of one triangle drawn side by side on
// processors with AVX-512: the walk gathers up to sixteen rows, and their
// spans are formed together, one row a vector lane, with the same float,
// integer and rounding operations the span routines use one row at a time;
// each span is then drawn in pieces of up to sixteen pixels through a
// window of texels or texel by texel, and stored under a mask of its own
// pixels. Perspective rows also walk their 16-pixel pieces side by side.
#include <cstdint>

#include "raster/persp.h"
#include "raster/span.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include "raster/lanes_avx512.h"

namespace raster {

using namespace lanes;

PYX_AVX512 void perspBatchAvx512(PerspRowBatch& b, const Pixel15* tex, int xres, bool add)
{
    const int rows = b.rows;
    b.rows = 0;
    if (rows <= 0)
        return;
    const __mmask16 in = static_cast<__mmask16>((1u << rows) - 1u);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 lx = _mm512_maskz_load_ps(in, b.lx), rx = _mm512_maskz_load_ps(in, b.rx);

    // The span starts of perspSpanStart and their counts in the row.
    const __m512 cl = ceilLanes(lx);
    const __m512i xs = truncSat16(cl);
    const __m512i n = truncSat16(_mm512_sub_ps(ceilLanes(rx), cl));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i room = _mm512_sub_epi32(_mm512_set1_epi32(xres), xs);
    const __mmask16 live = in & _mm512_cmpgt_epi32_mask(n, zero) & _mm512_cmpge_epi32_mask(xs, zero) &
                           _mm512_cmpgt_epi32_mask(room, zero);
    if (!live)
        return;
    __m512i count = _mm512_maskz_min_epi32(live, n, room);
    if (add)
        count = _mm512_min_epi32(count, _mm512_set1_epi32(LINE_BUFFER));
    const __m512 e = _mm512_sub_ps(cl, lx);
    const __m512 gu = _mm512_maskz_load_ps(in, b.guz), gv = _mm512_maskz_load_ps(in, b.gvz),
                 go = _mm512_maskz_load_ps(in, b.goz);
    __m512 oz = _mm512_add_ps(_mm512_mask_load_ps(one, in, b.loz), _mm512_mul_ps(go, e));
    __m512 uz = _mm512_add_ps(_mm512_maskz_load_ps(in, b.luz), _mm512_mul_ps(gu, e));
    __m512 vz = _mm512_add_ps(_mm512_maskz_load_ps(in, b.lvz), _mm512_mul_ps(gv, e));
    const __m512 scale = _mm512_set1_ps(65536.0f);
    const __m512 k = _mm512_div_ps(scale, oz);
    __m512i u = _mm512_cvtps_epi32(_mm512_mul_ps(uz, k));
    __m512i v = _mm512_cvtps_epi32(_mm512_mul_ps(vz, k));
    // The gradients per piece: sixteen times those per pixel, exactly.
    const __m512 sixteen = _mm512_set1_ps(16.0f);
    const __m512 Gu = _mm512_mul_ps(sixteen, gu), Gv = _mm512_mul_ps(sixteen, gv), Go = _mm512_mul_ps(sixteen, go);
    oz = _mm512_add_ps(oz, Go);
    uz = _mm512_add_ps(uz, Gu);
    vz = _mm512_add_ps(vz, Gv);

    alignas(64) std::int32_t xsA[16], countA[16];
    _mm512_store_si512(xsA, xs);
    _mm512_store_si512(countA, count);

    // Long spans replacing pixels: their pieces through the windows of
    // perspRowsAvx512.
    const __mmask16 longRows = add ? 0
                                   : live & _mm512_cmpge_epi32_mask(count, _mm512_set1_epi32(kPerspRowMinPixels)) &
                                         _mm512_cmple_epi32_mask(count, _mm512_set1_epi32(kPerspRowPixels));
    if (longRows) {
        alignas(64) std::int32_t nA[16], uA[16], vA[16];
        alignas(64) float uzA[16], vzA[16], ozA[16];
        _mm512_store_si512(nA, n);
        _mm512_store_si512(uA, u);
        _mm512_store_si512(vA, v);
        _mm512_store_ps(uzA, uz);
        _mm512_store_ps(vzA, vz);
        _mm512_store_ps(ozA, oz);
        // Drawn together as long as they share their gradients (one run).
        PerspRowSpan spans[16];
        PerspGradients g{};
        int m = 0;
        for (unsigned bits = longRows; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            if (m > 0 && (b.guz[r] != g.guz || b.gvz[r] != g.gvz || b.goz[r] != g.goz)) {
                perspRowsAvx512(spans, m, g, tex);
                m = 0;
            }
            if (m == 0)
                g = {b.guz[r], b.gvz[r], b.goz[r], 16.0f * b.guz[r], 16.0f * b.gvz[r], 16.0f * b.goz[r]};
            spans[m++] = {b.row[r] + xsA[r], countA[r], {xsA[r], nA[r], uA[r], vA[r], uzA[r], vzA[r], ozA[r]}};
        }
        perspRowsAvx512(spans, m, g, tex);
    }

    // The others piece by piece, every row's piece j side by side.
    __mmask16 todo = live & static_cast<__mmask16>(~longRows);
    alignas(64) std::uint32_t uA[16], duA[16], vA[16], dvA[16];
    for (int j = 0; todo; ++j) {
        const __m512 kj = _mm512_div_ps(scale, oz);
        const __m512i ue = _mm512_cvtps_epi32(_mm512_mul_ps(uz, kj));
        const __m512i ve = _mm512_cvtps_epi32(_mm512_mul_ps(vz, kj));
        _mm512_store_si512(uA, u);
        _mm512_store_si512(vA, v);
        _mm512_store_si512(duA, _mm512_srai_epi32(_mm512_sub_epi32(ue, u), 4));
        _mm512_store_si512(dvA, _mm512_srai_epi32(_mm512_sub_epi32(ve, v), 4));
        for (unsigned bits = todo; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            const int left = countA[r] - 16 * j;
            const int len = left < 16 ? left : 16;
            const __mmask16 keep = firstLanes(len);
            Pixel15* o = b.row[r] + xsA[r] + 16 * j;
            const __m256i texels = pieceTexels(uA[r], duA[r], vA[r], dvA[r], keep, tex);
            _mm256_mask_storeu_epi16(o, keep, add ? addSaturate16(_mm256_maskz_loadu_epi16(keep, o), texels) : texels);
        }
        u = ue;
        v = ve;
        uz = _mm512_add_ps(uz, Gu);
        vz = _mm512_add_ps(vz, Gv);
        oz = _mm512_add_ps(oz, Go);
        todo &= _mm512_cmpgt_epi32_mask(count, _mm512_set1_epi32(16 * (j + 1)));
    }
}

PYX_AVX512 void affineBatchAvx512(AffineRowBatch& b, AffineRows op, const Pixel15* tex, const Pixel15* second,
                                  int xres, int viewRight)
{
    const int rows = b.rows;
    b.rows = 0;
    if (rows <= 0)
        return;
    const __mmask16 in = static_cast<__mmask16>((1u << rows) - 1u);
    const __m512i lx = _mm512_maskz_load_epi32(in, b.lx), rx = _mm512_maskz_load_epi32(in, b.rx);
    const __m512i zero = _mm512_setzero_si512();

    // Start pixel and count by the width rule, as the span routine forms them.
    const __m512i xs = _mm512_srai_epi32(lx, 16);
    __m512i n, drawn;
    if (op == AffineRows::Replace) {
        const __m512i round = _mm512_set1_epi32(65535);
        const __m512i cr = _mm512_srai_epi32(_mm512_add_epi32(rx, round), 16);
        n = _mm512_sub_epi32(cr, _mm512_srai_epi32(_mm512_add_epi32(lx, round), 16));
        // At the viewport's right edge the span runs on to its last column
        // (spanToViewEdge).
        const __m512i right = _mm512_set1_epi32(viewRight);
        const __mmask16 atEdge = _mm512_cmpge_epi32_mask(cr, right);
        drawn = _mm512_mask_max_epi32(n, atEdge, n, _mm512_sub_epi32(right, xs));
    } else {
        n = _mm512_sub_epi32(_mm512_srai_epi32(rx, 16), xs);
        drawn = n;
    }
    __mmask16 live = in & _mm512_cmpgt_epi32_mask(drawn, zero);
    if (!live)
        return;
    // Steps over the whole span (none for a span the rule gives no width),
    // then the cut at the frame's edges.
    const __mmask16 wide = in & _mm512_cmpgt_epi32_mask(n, zero);
    const __m512i divisor = _mm512_mask_mov_epi32(_mm512_set1_epi32(1), wide, n);
    const int pairs = op == AffineRows::TextureEnvAdd ? 2 : 1;
    const __m512i skip = _mm512_max_epi32(_mm512_sub_epi32(zero, xs), zero);
    const __m512i start = _mm512_max_epi32(xs, zero);
    __m512i count =
        _mm512_min_epi32(_mm512_sub_epi32(drawn, skip), _mm512_sub_epi32(_mm512_set1_epi32(xres), start));
    if (op != AffineRows::Replace)
        count = _mm512_min_epi32(count, _mm512_set1_epi32(LINE_BUFFER));
    live &= _mm512_cmpgt_epi32_mask(count, zero);
    alignas(64) std::int32_t startA[16], countA[16];
    alignas(64) std::uint32_t sA[2][16], dsA[2][16], tA[2][16], dtA[2][16];
    _mm512_store_si512(startA, start);
    _mm512_store_si512(countA, count);
    for (int k = 0; k < pairs; ++k) {
        const __m512i ls = _mm512_maskz_load_epi32(in, b.ls[k]), lt = _mm512_maskz_load_epi32(in, b.lt[k]);
        const __m512i ds =
            _mm512_maskz_mov_epi32(wide, divTrunc16(_mm512_sub_epi32(_mm512_maskz_load_epi32(in, b.rs[k]), ls), divisor));
        const __m512i dt =
            _mm512_maskz_mov_epi32(wide, divTrunc16(_mm512_sub_epi32(_mm512_maskz_load_epi32(in, b.rt[k]), lt), divisor));
        _mm512_store_si512(dsA[k], ds);
        _mm512_store_si512(dtA[k], dt);
        _mm512_store_si512(sA[k], _mm512_add_epi32(ls, _mm512_mullo_epi32(skip, ds)));
        _mm512_store_si512(tA[k], _mm512_add_epi32(lt, _mm512_mullo_epi32(skip, dt)));
    }

    for (unsigned bits = live; bits; bits &= bits - 1) {
        const int r = __builtin_ctz(bits);
        Pixel15* o = b.row[r] + startA[r];
        const int c = countA[r];
        for (int j = 0; j < c; j += 16) {
            const int len = c - j < 16 ? c - j : 16;
            const __mmask16 keep = firstLanes(len);
            const U32 jj = static_cast<U32>(j);
            const __m256i t0 =
                pieceTexels(sA[0][r] + dsA[0][r] * jj, dsA[0][r], tA[0][r] + dtA[0][r] * jj, dtA[0][r], keep, tex);
            __m256i px;
            if (op == AffineRows::Replace)
                px = t0;
            else if (op == AffineRows::Add)
                px = addSaturate16(_mm256_maskz_loadu_epi16(keep, o + j), t0);
            else
                px = addSaturate16(t0, pieceTexels(sA[1][r] + dsA[1][r] * jj, dsA[1][r], tA[1][r] + dtA[1][r] * jj,
                                                   dtA[1][r], keep, second));
            _mm256_mask_storeu_epi16(o + j, keep, px);
        }
    }
}

}  // namespace raster

#else

namespace raster {
void perspBatchAvx512(PerspRowBatch& b, const Pixel15*, int, bool) { b.rows = 0; }
void affineBatchAvx512(AffineRowBatch& b, AffineRows, const Pixel15*, const Pixel15*, int, int) { b.rows = 0; }
}  // namespace raster

#endif
