// fill_fog.cpp: the fog fills: each span in three passes (texel indices, fog
// levels, look-up in the texture's fog table).
#include <cmath>

#include "raster/persp.h"
#include "raster/raster.h"

namespace raster {
// Scratch shared by both fog walkers for the three-pass path: one span's texel indices and fog
// levels, which caps a span at FOG_BUFFER pixels.
std::uint8_t fogIndexBuffer[FOG_BUFFER];
std::uint8_t fogLevelBuffer[FOG_BUFFER];
}

namespace {

using raster::add32;
using raster::div32;
using raster::sub32;
using U32 = std::uint32_t;

// Levels: an 8.8 ramp from the left fog value, bits 8 to 15 of the running sum.
// f0 = left fog >> 8, df = ((right fog - left fog) / count) >> 8.
inline void fogLevels(std::uint8_t* lv, int n, std::int32_t f0, std::int32_t df)
{
    U32 f = static_cast<U32>(f0);
    for (int i = 0; i < n; ++i) {
        // Example: f0 = 0x1234 and df = 0x80 give levels 0x12, 0x12, 0x13, as f runs 0x1234,
        // 0x12B4, 0x1334.
        lv[i] = static_cast<std::uint8_t>((static_cast<std::int32_t>(f) >> 8) & 255);
        f += static_cast<U32>(df);
    }
}

inline void fogCombine(Pixel15* d, int n, const std::uint8_t* idx, const std::uint8_t* lv, const Pixel15* table)
{
    // The table holds 256 fog levels per texel value: texel 3 at level 0x40 reads entry 0x340.
    for (int i = 0; i < n; ++i)
        d[i] = table[(static_cast<unsigned>(idx[i]) << 8) | lv[i]];
}

// Fog on an edge: 16.16 start without sub-pixel step.
inline void fogEdge(std::int32_t& fog, std::int32_t& dfog, const Vertex& p, float slope)
{
    fog = raster::truncSat(p.fog * 65536.0f);
    dfog = raster::truncSat(slope);
}

struct FogEdge {
    int rows;
    std::int32_t x, dx, s, ds, t, dt, fog, dfog;
};

struct FogWalk {
    using Edge = FogEdge;
    const std::uint8_t* tex;
    const Pixel15* table;
    // Read once when the walker is built, so every span of the triangle clips against the same
    // right column.
    const int viewRight = raster::viewRightColumn();

    void setup(Edge& e, const Vertex& p, const Vertex& q)
    {
        e.rows = raster::edgeRows(p, q);
        const raster::FixedX fx = raster::edgeFixedX(p, q, e.rows);
        e.x = fx.x;
        e.dx = fx.dx;
        // Edges with no rows get only x and dx; their texture and fog fields are left unset.
        if (e.rows == 0)
            return;
        const float dy = q.screenY - p.screenY;
        // sub is the distance down to the first pixel row, e.g. 0.75 for screenY 10.25; edgeFixedA
        // uses it to prestep s and t, while fog gets no such prestep.
        const float sub = std::ceil(p.screenY) - p.screenY;
        const raster::FixedA s = raster::edgeFixedA(p.texU, q.texU, dy, sub);
        const raster::FixedA t = raster::edgeFixedA(p.texV, q.texV, dy, sub);
        e.s = s.a;
        e.ds = s.da;
        e.t = t.a;
        e.dt = t.da;
        fogEdge(e.fog, e.dfog, p, (q.fog - p.fog) * 65536.0f * (1.0f / dy));
    }
    void beginRun(const Edge&, const Edge&) {}

    // The three passes fused, 32 and eight pixels at a time, then pixel by
    // pixel.
    void fogSpanOnePass(Pixel15* d, int n, U32 s, U32 ds, U32 t, U32 dt, U32 f, U32 df) const
    {
        int i = 0;
        if (raster::wide(n)) {
            if (raster::widestSpans)
                i = raster::fogSpanAvx512(d, n, tex, s, ds, t, dt, f, df, table);
            // The wider loop returns how many pixels it drew; the next loop resumes at pixel k
            // with every coordinate advanced k steps, and the scalar loop below finishes the rest.
            const U32 k = static_cast<U32>(i);
            i += raster::fogSpanAvx2(d + i, n - i, tex, s + ds * k, ds, t + dt * k, dt, f + df * k, df, table);
        }
        for (; i < n; ++i) {
            const U32 k = static_cast<U32>(i);
            const U32 texel = tex[raster::texelIndex(s + ds * k, t + dt * k)];
            // Unsigned wrapping gives the same bits 8 to 15 as fogLevels, so this path and the
            // three-pass path read the same table entries.
            d[i] = table[(texel << 8) | (((f + df * k) >> 8) & 255u)];
        }
    }
    void step(Edge& e)
    {
        e.x = add32(e.x, e.dx);
        e.s = add32(e.s, e.ds);
        e.t = add32(e.t, e.dt);
        e.fog = add32(e.fog, e.dfog);
    }
    void span(int, Pixel15* row, const Edge& l, const Edge& r)
    {
        int xs = l.x >> 16;
        // total spans the full edge-to-edge width before any clipping, so the gradients below keep
        // their slope when the span is cut: l.x 10.25 and r.x 14.5 give 15 - 11 = 4.
        const int total = raster::ceil16(r.x) - raster::ceil16(l.x);
        int n = raster::spanToViewEdge(xs, total, r.x, viewRight);
        if (n <= 0)
            return;
        // A zero-width span gets zero gradients instead of dividing by zero.
        const std::int32_t ds = total > 0 ? div32(sub32(r.s, l.s), total) : 0;
        const std::int32_t dt = total > 0 ? div32(sub32(r.t, l.t), total) : 0;
        // skip counts the pixels clampSpan cut from the left; the starts of s, t and fog are
        // advanced by that many steps, e.g. skip 3 with ds 0x8000 moves s 1.5 texels.
        const int skip = raster::clampSpan(xs, n);
        // The cap applies to both paths, since the three-pass path writes into the fixed buffers.
        if (n > raster::FOG_BUFFER)
            n = raster::FOG_BUFFER;
        if (n <= 0)
            return;
        const std::int32_t s = add32(l.s, raster::mul32(skip, ds));
        const std::int32_t t = add32(l.t, raster::mul32(skip, dt));
        const std::int32_t df = total > 0 ? div32(sub32(r.fog, l.fog), total) >> 8 : 0;
        const std::int32_t f = add32(l.fog >> 8, raster::mul32(skip, df));
        if (raster::wideSpans) {
            fogSpanOnePass(row + xs, n, U32(s), U32(ds), U32(t), U32(dt), U32(f), U32(df));
            return;
        }
        raster::spanIndex8(raster::fogIndexBuffer, n, tex, U32(s), U32(ds), U32(t), U32(dt));
        fogLevels(raster::fogLevelBuffer, n, f, df);
        fogCombine(row + xs, n, raster::fogIndexBuffer, raster::fogLevelBuffer, table);
    }
};

struct FogPerspWalk {
    using Edge = raster::PerspEdge;
    const std::uint8_t* tex;
    const Pixel15* table;
    raster::PerspGradients g;

    void setup(Edge& e, const Vertex& p, const Vertex& q)
    {
        raster::perspSetup(e, p, q);
        if (e.rows == 0)
            return;
        fogEdge(e.fog, e.dfog, p, (q.fog - p.fog) * 65536.0f / (q.screenY - p.screenY));
    }
    // span reads g, so the gradients of each run must be set here before its spans are drawn.
    void beginRun(const Edge& l, const Edge& r) { g = raster::perspGradients(l, r); }
    void step(Edge& e)
    {
        raster::perspStep(e);
        e.fog = add32(e.fog, e.dfog);
    }
    void span(int, Pixel15* row, const Edge& l, const Edge& r)
    {
        const raster::PerspSpanStart st = raster::perspSpanStart(l, r, g);
        int n = raster::perspSpanInRow(st);
        if (n > raster::FOG_BUFFER)
            n = raster::FOG_BUFFER;
        if (n <= 0)
            return;
        // Fog steps linearly across the st.n pixels of the span, without the perspective
        // correction the texture coordinates get.
        const std::int32_t df = div32(sub32(r.fog, l.fog), st.n) >> 8;
        if (raster::wideSpans) {
            raster::perspFogSpanAvx2(row + st.xs, n, st, g, tex, U32(l.fog >> 8), U32(df), table);
            return;
        }
        std::uint8_t* ib = raster::fogIndexBuffer;
        const std::uint8_t* t = tex;
        // perspPieces splits the span into pieces with their own affine steps; each piece's texel
        // indices go into the buffer at its offset i.
        raster::perspPieces(st, n, g, [ib, t](int i, U32 u, U32 du, U32 v, U32 dv, int len) {
            raster::spanIndex8(ib + i, len, t, u, du, v, dv);
        });
        fogLevels(raster::fogLevelBuffer, n, l.fog >> 8, df);
        fogCombine(row + st.xs, n, ib, raster::fogLevelBuffer, table);
    }
};

}  // namespace

void pyx_fillFog(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const RawTexture* t = E.currentTexture;
    // Nothing is drawn without a current texture that has both 8-bit texels and a fog table.
    if (!t || !t->texels8 || !t->fogTable)
        return;
    FogWalk w{t->texels8, t->fogTable};
    raster::walkTriangle(w, v0, v1, v2);
}

void pyx_fillFogPersp(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const RawTexture* t = E.currentTexture;
    if (!t || !t->texels8 || !t->fogTable)
        return;
    FogPerspWalk w{t->texels8, t->fogTable, {}};
    raster::walkTriangle(w, v0, v1, v2);
}
