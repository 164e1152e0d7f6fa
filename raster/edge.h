// edge.h: the scanline edge walker shared by every fill: top vertex, the two
// walkers, edge take-up and the row loop. Each fill supplies its own edge
// record, edge set-up, per-run preparation, span and row step.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/state.h"
#include "raster/fixed.h"
#include "scene/scene.h"

namespace raster {

// Rows an edge from P to Q walks: trunc(Q.y) - trunc(P.y).
inline int edgeRows(const Vertex& p, const Vertex& q)
{
    return truncSat(q.screenY) - truncSat(p.screenY);
}

// The 16.16 x of an edge: the slope is the 16.16 x difference divided by dy,
// and the start moves by the sub-pixel step to the next whole y. An edge with
// no rows is never stepped, so its slope is not formed.
struct FixedX {
    std::int32_t x, dx;
};
inline FixedX edgeFixedX(const Vertex& p, const Vertex& q, int rows)
{
    if (rows == 0)
        return {0, 0};
    const float dy = q.screenY - p.screenY;
    const std::int32_t dx = truncSat(static_cast<float>(truncSat((q.screenX - p.screenX) * 65536.0f)) / dy);
    const float e = std::ceil(p.screenY) - p.screenY;
    const std::int32_t x = truncSat(static_cast<float>(truncSat(p.screenX * 65536.0f)) + e * static_cast<float>(dx));
    return {x, dx};
}

// A walked 16.16 attribute: slope by the reciprocal of dy, start moved by the
// sub-pixel step (the integer slope converted back to float).
struct FixedA {
    std::int32_t a, da;
};
inline FixedA edgeFixedA(float pa, float qa, float dy, float e)
{
    const std::int32_t da = truncSat((qa - pa) * 65536.0f * (1.0f / dy));
    const std::int32_t a = truncSat(static_cast<float>(truncSat(pa * 65536.0f)) + static_cast<float>(da) * e);
    return {a, da};
}

// The column after the viewport's last one.
inline int viewRightColumn() { return static_cast<int>(std::ceil(E.viewXMax)); }

// The ceiling width rule (ceil(R) - ceil(L) pixels from floor(L)) stops a
// span that starts part-way into a pixel one short of ceil(R) - 1: that
// pixel is the first of the span to its right. At the viewport's right edge
// no span comes next, so there the span runs on to the viewport's last
// column instead of leaving it undrawn. n is the rule's width; gives the
// number of pixels to draw.
inline int spanToViewEdge(int xs, int n, std::int32_t rx, int viewRight)
{
    if (ceil16(rx) >= viewRight && viewRight - xs > n)
        return viewRight - xs;
    return n;
}

// Keeps a span inside the frame row: returns the number of pixels cut at the
// left and shortens n. Triangles arrive clipped to the viewport, so this only
// acts on rounding at the frame's edges.
inline int clampSpan(int& xs, int& n)
{
    int skip = 0;
    if (xs < 0) {
        skip = -xs;
        xs = 0;
        n -= skip;
    }
    if (xs + n > E.xres)
        n = E.xres - xs;
    return skip;
}

// The walk. Walk provides: an Edge type with an int rows member;
// setup(Edge&, P, Q); beginRun(L, R); span(y, row, L, R); step(Edge&).
template <class Walk>
inline void walkTriangle(Walk& w, const Vertex* v0, const Vertex* v1, const Vertex* v2)
{
    const Vertex* v[3] = {v0, v1, v2};
    int t = 0;
    for (int i = 1; i < 3; ++i) {
        if (v[i]->screenY < v[t]->screenY)
            t = i;
        if (v[i]->screenY == v[t]->screenY && v[i]->screenX < v[t]->screenX)
            t = i;
    }

    int y = truncSat(v[t]->screenY);
    Pixel15* row = E.frameBuffer + static_cast<std::ptrdiff_t>(y) * E.xres;
    int edgesLeft = 3;
    int fwd = t, bwd = t;
    typename Walk::Edge left{}, right{};

    // At most three edges are taken up, at least one per pass.
    for (int pass = 0; pass < 4; ++pass) {
        if (y == truncSat(v[fwd]->screenY)) {
            const int next = fwd == 2 ? 0 : fwd + 1;
            w.setup(left, *v[fwd], *v[next]);
            fwd = next;
            --edgesLeft;
        }
        if (y == truncSat(v[bwd]->screenY)) {
            const int next = bwd == 0 ? 2 : bwd - 1;
            w.setup(right, *v[bwd], *v[next]);
            bwd = next;
            --edgesLeft;
        }
        const int n = std::min(left.rows, right.rows);
        left.rows -= n;
        right.rows -= n;
        if (edgesLeft < 0)
            return;
        if (n > 0) {
            w.beginRun(left, right);
            for (int k = 0; k < n; ++k) {
                if (y >= 0 && y < E.yres)
                    w.span(y, row, left, right);
                ++y;
                row += E.xres;
                w.step(left);
                w.step(right);
            }
        }
        if (edgesLeft <= 0)
            return;
    }
}

}  // namespace raster
