// fill_flat.cpp: the flat fill: each span of the walk painted in flatColor.
#include <algorithm>

#include "raster/edge.h"
#include "raster/raster.h"
#include "raster/span.h"

namespace {

// The walker for walkTriangle: setup gives an edge its row count and 16.16 x and slope, step moves
// x down one row, span paints between the edges; beginRun has no per-run state to set.
struct FlatWalk {
    struct Edge {
        int rows;
        std::int32_t x, dx;
    };
    Pixel15 color;

    void setup(Edge& e, const Vertex& p, const Vertex& q)
    {
        e.rows = raster::edgeRows(p, q);
        const raster::FixedX fx = raster::edgeFixedX(p, q, e.rows);
        e.x = fx.x;
        e.dx = fx.dx;
    }
    void beginRun(const Edge&, const Edge&) {}
    void span(int, Pixel15* row, const Edge& l, const Edge& r)
    {
        int xs = l.x >> 16;
        // Both ends truncate to whole columns: l.x at 10.7 and r.x at 14.2 give xs = 10 and n = 4,
        // painting columns 10 to 13.
        int n = (r.x >> 16) - xs;
        if (n <= 0)
            return;
        raster::clampSpan(xs, n);
        if (raster::wide(n))
            raster::spanFillAvx2(row + xs, n, color);
        else if (n > 0)
            std::fill_n(row + xs, n, color);
    }
    void step(Edge& e) { e.x = raster::add32(e.x, e.dx); }
};

}  // namespace

void pyx_fillFlat(Vertex* v0, Vertex* v1, Vertex* v2)
{
    FlatWalk w{E.flatColor};
    raster::walkTriangle(w, v0, v1, v2);
}
