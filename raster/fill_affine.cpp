// fill_affine.cpp: the affine texture fills: texture, environment, masked,
// additive and texture-plus-environment spans on the 16.16 edge walk.
#include <cmath>

#include "raster/edge.h"
#include "display/post_effects.h"
#include "raster/raster.h"
#include "raster/span.h"

namespace raster {
// Scratch row for the additive operations: a texture span is written here, then added into the
// frame row. Spans longer than LINE_BUFFER are cut to fit it.
Pixel15 lineBuffer[LINE_BUFFER];
}

namespace {

using raster::add32;
using raster::div32;
using raster::sub32;

template <int Pairs>
struct AffineEdge {
    int rows;
    std::int32_t x, dx;
    std::int32_t s[Pairs], ds[Pairs], t[Pairs], dt[Pairs];
};

// Op supplies: pairs, additive (width rule), the coordinate fields u[] / v[]
// and draw(dst, n, s[], ds[], t[], dt[]).
template <class Op>
struct AffineWalk {
    using Edge = AffineEdge<Op::pairs>;
    Op op;
    // With the 32-pixel loops (and an operation that has a row loop) the
    // rows are gathered and drawn together (affineBatchAvx512).
    bool batching = false;
    raster::AffineRowBatch batch;
    // Read once per triangle from E.viewXMax; used by the width rule and the batch.
    const int viewRight = raster::viewRightColumn();

    explicit AffineWalk(Op o) : op(o) {}

    // Draws the gathered rows. Called when the batch fills and once by run after the walk, so rows
    // still pending at the end are drawn.
    void flush()
    {
        if constexpr (Op::batched) {
            if (batch.rows > 0)
                raster::affineBatchAvx512(batch, Op::rows, op.tex, op.second(), E.xres, viewRight);
        }
    }

    // A flat edge (rows 0) gets x and dx of 0 and keeps stale coordinates, which is harmless
    // because the walk never steps or spans it. sub moves each start onto the next whole y: a top
    // at y 10.25 gives sub 0.75, so the start advances three quarters of one row's step.
    void setup(Edge& e, const Vertex& p, const Vertex& q)
    {
        e.rows = raster::edgeRows(p, q);
        const raster::FixedX fx = raster::edgeFixedX(p, q, e.rows);
        e.x = fx.x;
        e.dx = fx.dx;
        if (e.rows == 0)
            return;
        const float dy = q.screenY - p.screenY;
        const float sub = std::ceil(p.screenY) - p.screenY;
        for (int k = 0; k < Op::pairs; ++k) {
            const raster::FixedA s = raster::edgeFixedA(p.*Op::u[k], q.*Op::u[k], dy, sub);
            const raster::FixedA t = raster::edgeFixedA(p.*Op::v[k], q.*Op::v[k], dy, sub);
            e.s[k] = s.a;
            e.ds[k] = s.da;
            e.t[k] = t.a;
            e.dt[k] = t.da;
        }
    }
    void beginRun(const Edge&, const Edge&) {}
    void span(int, Pixel15* row, const Edge& l, const Edge& r)
    {
        // The batched path only records the row pointer and the edge end values; widths, gradients
        // and clamping are left to affineBatchAvx512.
        if (Op::batched && batching) {
            raster::AffineRowBatch& b = batch;
            const int i = b.rows++;
            b.row[i] = row;
            b.lx[i] = l.x;
            b.rx[i] = r.x;
            for (int k = 0; k < Op::pairs; ++k) {
                b.ls[k][i] = l.s[k];
                b.lt[k][i] = l.t[k];
                b.rs[k][i] = r.s[k];
                b.rt[k][i] = r.t[k];
            }
            if (b.rows == raster::kRowBatch)
                flush();
            return;
        }
        int xs = l.x >> 16;
        // Additive operations use the floor width; the others use the ceiling width, extended to
        // the viewport edge. With l.x 10.0 and r.x 20.5, additive gives 10 pixels and the ceiling
        // rule gives 11.
        const int n = Op::additive ? (r.x >> 16) - (l.x >> 16) : raster::ceil16(r.x) - raster::ceil16(l.x);
        int count = Op::additive ? n : raster::spanToViewEdge(xs, n, r.x, viewRight);
        if (count <= 0)
            return;
        std::int32_t s[Op::pairs], ds[Op::pairs], t[Op::pairs], dt[Op::pairs];
        for (int k = 0; k < Op::pairs; ++k) {
            // Gradients divide by the rule's width n, not by count, so pixels added by
            // spanToViewEdge continue the same gradient. A zero width gives zero gradients.
            ds[k] = n > 0 ? div32(sub32(r.s[k], l.s[k]), n) : 0;
            dt[k] = n > 0 ? div32(sub32(r.t[k], l.t[k]), n) : 0;
        }
        // Pixels cut at the left are skipped in texture space too: a skip of 3 starts s at l.s + 3
        // * ds, so texels stay aligned with their screen columns.
        const int skip = raster::clampSpan(xs, count);
        if (count <= 0)
            return;
        for (int k = 0; k < Op::pairs; ++k) {
            s[k] = add32(l.s[k], raster::mul32(skip, ds[k]));
            t[k] = add32(l.t[k], raster::mul32(skip, dt[k]));
        }
        op.draw(row + xs, count, s, ds, t, dt);
    }
    void step(Edge& e)
    {
        e.x = add32(e.x, e.dx);
        for (int k = 0; k < Op::pairs; ++k) {
            e.s[k] = add32(e.s[k], e.ds[k]);
            e.t[k] = add32(e.t[k], e.dt[k]);
        }
    }
};

using U32 = std::uint32_t;

// The vertex fields chosen here select the coordinates: texU/texV for the texture fill, envU/envV
// for the environment fill.
template <float Vertex::*U, float Vertex::*V>
struct ReplaceOp {
    static constexpr int pairs = 1;
    static constexpr bool additive = false;
    static constexpr bool batched = true;
    static constexpr raster::AffineRows rows = raster::AffineRows::Replace;
    const Pixel15* second() const { return nullptr; }
    static constexpr float Vertex::*u[1] = {U};
    static constexpr float Vertex::*v[1] = {V};
    const Pixel15* tex;
    void draw(Pixel15* d, int n, const std::int32_t* s, const std::int32_t* ds, const std::int32_t* t,
              const std::int32_t* dt)
    {
        raster::spanReplace(d, n, tex, U32(s[0]), U32(ds[0]), U32(t[0]), U32(dt[0]));
    }
};

// Not batched, so masked spans always take the per-span path in span.
struct MaskOp {
    static constexpr int pairs = 1;
    static constexpr bool additive = false;
    static constexpr bool batched = false;
    static constexpr float Vertex::*u[1] = {&Vertex::texU};
    static constexpr float Vertex::*v[1] = {&Vertex::texV};
    const Pixel15* tex;
    const Pixel15* mask;
    void draw(Pixel15* d, int n, const std::int32_t* s, const std::int32_t* ds, const std::int32_t* t,
              const std::int32_t* dt)
    {
        raster::spanMask(d, n, tex, mask, U32(s[0]), U32(ds[0]), U32(t[0]), U32(dt[0]));
    }
};

template <float Vertex::*U, float Vertex::*V>
struct AddOp {
    static constexpr int pairs = 1;
    static constexpr bool additive = true;
    static constexpr bool batched = true;
    static constexpr raster::AffineRows rows = raster::AffineRows::Add;
    const Pixel15* second() const { return nullptr; }
    static constexpr float Vertex::*u[1] = {U};
    static constexpr float Vertex::*v[1] = {V};
    const Pixel15* tex;
    void draw(Pixel15* d, int n, const std::int32_t* s, const std::int32_t* ds, const std::int32_t* t,
              const std::int32_t* dt)
    {
        // The cap keeps the line buffer from being overrun; pixels past it are not drawn.
        if (n > raster::LINE_BUFFER)
            n = raster::LINE_BUFFER;
        raster::spanReplace(raster::lineBuffer, n, tex, U32(s[0]), U32(ds[0]), U32(t[0]), U32(dt[0]));
        addSaturate(d, raster::lineBuffer, n);
    }
};

// Pair 0 is the texture, written straight into the frame row; pair 1 is the environment map,
// written to the line buffer and then added on top.
struct TextureEnvAddOp {
    static constexpr int pairs = 2;
    static constexpr bool additive = true;
    static constexpr bool batched = true;
    static constexpr raster::AffineRows rows = raster::AffineRows::TextureEnvAdd;
    const Pixel15* second() const { return env; }
    static constexpr float Vertex::*u[2] = {&Vertex::texU, &Vertex::envU};
    static constexpr float Vertex::*v[2] = {&Vertex::texV, &Vertex::envV};
    const Pixel15* tex;
    const Pixel15* env;
    void draw(Pixel15* d, int n, const std::int32_t* s, const std::int32_t* ds, const std::int32_t* t,
              const std::int32_t* dt)
    {
        if (n > raster::LINE_BUFFER)
            n = raster::LINE_BUFFER;
        raster::spanReplace(d, n, tex, U32(s[0]), U32(ds[0]), U32(t[0]), U32(dt[0]));
        raster::spanReplace(raster::lineBuffer, n, env, U32(s[1]), U32(ds[1]), U32(t[1]), U32(dt[1]));
        addSaturate(d, raster::lineBuffer, n);
    }
};

template <class Op>
void run(Op op, const Vertex* v0, const Vertex* v1, const Vertex* v2)
{
    AffineWalk<Op> w(op);
    // Rows are gathered only when the operation is batched and both raster::wideSpans and
    // raster::widestSpans are set.
    w.batching = Op::batched && raster::wideSpans && raster::widestSpans;
    raster::walkTriangle(w, v0, v1, v2);
    w.flush();
}

// A null texture yields null texels, so the fills below return without drawing.
const Pixel15* texels(const RawTexture* t) { return t ? t->texels : nullptr; }

}  // namespace

void pyx_fillTexture(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (const Pixel15* tex = texels(E.currentTexture))
        run(ReplaceOp<&Vertex::texU, &Vertex::texV>{tex}, v0, v1, v2);
}

void pyx_fillEnv(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (const Pixel15* tex = texels(E.currentTexture))
        run(ReplaceOp<&Vertex::envU, &Vertex::envV>{tex}, v0, v1, v2);
}

// The second texture is the mask; both must be present or the triangle is skipped.
void pyx_fillTextureMask(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const Pixel15* tex = texels(E.currentTexture);
    const Pixel15* mask = texels(E.secondTexture);
    if (tex && mask)
        run(MaskOp{tex, mask}, v0, v1, v2);
}

void pyx_fillTextureAdd(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (const Pixel15* tex = texels(E.currentTexture))
        run(AddOp<&Vertex::texU, &Vertex::texV>{tex}, v0, v1, v2);
}

void pyx_fillEnvAdd(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (const Pixel15* tex = texels(E.currentTexture))
        run(AddOp<&Vertex::envU, &Vertex::envV>{tex}, v0, v1, v2);
}

void pyx_fillTextureEnvAdd(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const Pixel15* tex = texels(E.currentTexture);
    const Pixel15* env = texels(E.secondTexture);
    if (tex && env)
        run(TextureEnvAddOp{tex, env}, v0, v1, v2);
}
