// persp.h: the perspective walk shared by the perspective and fogged
// perspective fills: u/z, v/z and 1/z walked in floats, gradients per run of
// rows, and spans drawn in 16-pixel pieces with one division per piece.
#pragma once
#include <cmath>
#include <cstdint>

#include "raster/edge.h"
#include "raster/span.h"

namespace raster {

struct PerspEdge {
    int rows;
    float x, dx;
    float uz, duz, vz, dvz, oz, doz;
    std::int32_t fog, dfog;  // 16.16, used by the fogged fill only
};

inline void perspSetup(PerspEdge& e, const Vertex& p, const Vertex& q)
{
    e.rows = edgeRows(p, q);
    if (e.rows == 0) {
        e = PerspEdge{};
        return;
    }
    const float dy = q.screenY - p.screenY;
    const float s = std::ceil(p.screenY) - p.screenY;
    const float inv = 1.0f / dy;
    e.dx = (q.screenX - p.screenX) * inv;
    e.x = p.screenX + e.dx * s;
    e.duz = (q.uOverZ - p.uOverZ) * inv;
    e.uz = p.uOverZ + e.duz * s;
    e.dvz = (q.vOverZ - p.vOverZ) * inv;
    e.vz = p.vOverZ + e.dvz * s;
    e.doz = (q.oneOverZ - p.oneOverZ) * inv;
    e.oz = p.oneOverZ + e.doz * s;
}

inline void perspStep(PerspEdge& e)
{
    e.x += e.dx;
    e.uz += e.duz;
    e.vz += e.dvz;
    e.oz += e.doz;
}

// Horizontal gradients of a run of rows, from the span width one row below
// (so a run that starts at a vertex still gets a gradient).
struct PerspGradients {
    float guz, gvz, goz;  // per pixel
    float Guz, Gvz, Goz;  // per 16-pixel piece
};

inline PerspGradients perspGradients(const PerspEdge& l, const PerspEdge& r)
{
    const float w = 1.0f / (((r.x - l.x) + r.dx) - l.dx);
    PerspGradients g;
    g.guz = (((r.uz - l.uz) + r.duz) - l.duz) * w;
    g.gvz = (((r.vz - l.vz) + r.dvz) - l.dvz) * w;
    g.goz = (((r.oz - l.oz) + r.doz) - l.doz) * w;
    g.Guz = 16.0f * g.guz;
    g.Gvz = 16.0f * g.gvz;
    g.Goz = 16.0f * g.goz;
    return g;
}

// One span: start pixel xs, count n (both already formed), then the pieces.
// Put(i, u, du, v, dv, count) draws count pixels from pixel i.
struct PerspSpanStart {
    int xs, n;
    std::int32_t u, v;
    float uz, vz, oz;  // at the end of the first piece
};

inline PerspSpanStart perspSpanStart(const PerspEdge& l, const PerspEdge& r, const PerspGradients& g)
{
    PerspSpanStart st;
    const float cl = std::ceil(l.x);
    st.xs = truncSat(cl);
    st.n = truncSat(std::ceil(r.x) - cl);
    const float e = cl - l.x;
    float oz = l.oz + g.goz * e;
    float uz = l.uz + g.guz * e;
    float vz = l.vz + g.gvz * e;
    float k = 65536.0f / oz;
    st.u = nearest(uz * k);
    st.v = nearest(vz * k);
    st.oz = oz + g.Goz;
    st.uz = uz + g.Guz;
    st.vz = vz + g.Gvz;
    return st;
}

// How many of the span's pixels to draw: its count cut at the frame row's
// end, 0 when it starts left of the row, beyond its end or is empty.
inline int perspSpanInRow(const PerspSpanStart& st)
{
    if (st.n <= 0 || st.xs < 0 || st.xs >= E.xres)
        return 0;
    return st.n > E.xres - st.xs ? E.xres - st.xs : st.n;
}

// The same pieces with their indices formed eight at a time (span_avx2.cpp);
// only while wideSpans is on.
void perspSpanAvx2(Pixel15* d, int count, const PerspSpanStart& st, const PerspGradients& g, const Pixel15* tex);
void perspSpanAvx512(Pixel15* d, int count, const PerspSpanStart& st, const PerspGradients& g, const Pixel15* tex);

// The widest perspective span loop the processor has (wideSpans on).
inline void perspSpanWide(Pixel15* d, int count, const PerspSpanStart& st, const PerspGradients& g,
                          const Pixel15* tex)
{
    if (widestSpans)
        perspSpanAvx512(d, count, st, g, tex);
    else
        perspSpanAvx2(d, count, st, g, tex);
}
// Spans of up to kPerspRows rows of one run (one set of gradients), drawn
// together: their piece walks step side by side in vector lanes, one row a
// lane (span_avx512.cpp; only while widestSpans is on). Each span is what
// perspSpanWide would draw, its count from kPerspRowMinPixels to
// kPerspRowPixels: shorter spans cost less drawn at once.
struct PerspRowSpan {
    Pixel15* d;
    int count;
    PerspSpanStart st;
};
constexpr int kPerspRows = 16;
constexpr int kPerspRowMinPixels = 64;
constexpr int kPerspRowPixels = 1024;
void perspRowsAvx512(const PerspRowSpan* spans, int rows, const PerspGradients& g, const Pixel15* tex);

// The rows of one triangle gathered for drawing together (rows_avx512.cpp;
// only while widestSpans is on): each row's left edge x, u/z, v/z, 1/z and
// right edge x as the walk reached them, the horizontal gradients of its
// run, and the row's first pixel. Each row's span is formed and drawn
// exactly as perspSpanStart, perspSpanInRow and the piece walk do it one row
// at a time; the rows' span starts and pieces are computed side by side,
// one row a vector lane.
constexpr int kPerspBatch = 16;
struct PerspRowBatch {
    alignas(64) float lx[kPerspBatch], luz[kPerspBatch], lvz[kPerspBatch], loz[kPerspBatch], rx[kPerspBatch];
    alignas(64) float guz[kPerspBatch], gvz[kPerspBatch], goz[kPerspBatch];
    Pixel15* row[kPerspBatch];
    int rows;

    // Only the count is set: a triangle's walk does not clear the arrays.
    PerspRowBatch() : rows(0) {}

    void add(Pixel15* r, const PerspEdge& l, const PerspEdge& rt, const PerspGradients& g)
    {
        lx[rows] = l.x;
        luz[rows] = l.uz;
        lvz[rows] = l.vz;
        loz[rows] = l.oz;
        rx[rows] = rt.x;
        guz[rows] = g.guz;
        gvz[rows] = g.gvz;
        goz[rows] = g.goz;
        row[rows] = r;
        ++rows;
    }
};
// Draws the batch's rows and empties it: the texels replace the row's
// pixels, or (add) are added onto them with addSaturate's sum, at most
// LINE_BUFFER of them, as the additive fill's line buffer holds.
void perspBatchAvx512(PerspRowBatch& b, const Pixel15* tex, int xres, bool add);

// The fogged span in one pass: 8-bit texels of the pieces, the fog level of
// pixel i bits 8 to 15 of f + i * df, the colour from the fog table.
void perspFogSpanAvx2(Pixel15* d, int count, const PerspSpanStart& st, const PerspGradients& g,
                      const std::uint8_t* tex, std::uint32_t f, std::uint32_t df, const Pixel15* table);

// One piece of a span: its first pixel's coordinates, their steps per
// pixel and its length (16, or the rest of the span).
struct PerspPiece {
    std::uint32_t u, du, v, dv;
    int len;
};

// The pieces of a span one after the other. Each piece ends at its end
// point's u/z and v/z times 65536/(1/z), rounded to nearest; its steps are
// the difference to its start shifted right by 4; the next piece's factor
// takes one division.
class PerspPieceWalk {
public:
    PerspPieceWalk(const PerspSpanStart& st, int count, const PerspGradients& g)
        : u_(static_cast<std::uint32_t>(st.u)), v_(static_cast<std::uint32_t>(st.v)), uz_(st.uz), vz_(st.vz),
          oz_(st.oz), k_(65536.0f / st.oz), gu_(g.Guz), gv_(g.Gvz), go_(g.Goz), count_(count)
    {
    }
    bool done() const { return count_ <= 0; }
    PerspPiece next()
    {
        const int len = count_ >= 16 ? 16 : count_;
        count_ -= len;
        const std::uint32_t uEnd = static_cast<std::uint32_t>(nearest(uz_ * k_));
        const std::uint32_t vEnd = static_cast<std::uint32_t>(nearest(vz_ * k_));
        const PerspPiece p{u_, static_cast<std::uint32_t>(static_cast<std::int32_t>(uEnd - u_) >> 4), v_,
                           static_cast<std::uint32_t>(static_cast<std::int32_t>(vEnd - v_) >> 4), len};
        uz_ += gu_;
        vz_ += gv_;
        oz_ += go_;
        k_ = 65536.0f / oz_;
        u_ = uEnd;
        v_ = vEnd;
        return p;
    }

private:
    std::uint32_t u_, v_;
    float uz_, vz_, oz_, k_;
    float gu_, gv_, go_;
    int count_;
};

// put(i, u, du, v, dv, len) for each piece, i its first pixel.
template <class Put>
inline void perspPieces(const PerspSpanStart& st, int count, const PerspGradients& g, Put&& put)
{
    PerspPieceWalk walk(st, count, g);
    for (int i = 0; !walk.done();) {
        const PerspPiece p = walk.next();
        put(i, p.u, p.du, p.v, p.dv, p.len);
        i += p.len;
    }
}

}  // namespace raster
