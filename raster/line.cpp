// line.cpp: wireframe outlines: the clipped integer line of type 0, the
// fogged row-run line of type 20, the outlined perspective face of type 50.
#include <algorithm>
#include <cmath>

#include "engine/fatal.h"
#include "raster/fixed.h"
#include "raster/raster.h"

namespace {

using raster::truncSat;

// Adds wireIntensity to each 5-bit channel of p, each limited to 31. Red is
// taken as p >> 10, so a set bit 15 counts as red above 31.
inline Pixel15 brighten(Pixel15 p, int k)
{
    int r = (p >> 10) + k, g = ((p >> 5) & 31) + k, b = (p & 31) + k;
    r = r > 31 ? 31 : r;
    g = g > 31 ? 31 : g;
    b = b > 31 ? 31 : b;
    return static_cast<Pixel15>((r << 10) + (g << 5) + b);
}

// Clips a segment against the viewport in the order top, bottom, left,
// right; false when nothing is left. The bottom and right cut points are
// moved one pixel inside (viewYMax - 1, viewXMax - 1).
bool clipSegment(float& x0, float& y0, float& x1, float& y1, float xmin, float ymin, float xmax, float ymax)
{
    // top: inside y >= ymin
    if (y0 < ymin && y1 < ymin)
        return false;
    if (y0 < ymin) {
        x0 = x0 + (x1 - x0) * (ymin - y0) / (y1 - y0);
        y0 = ymin;
    } else if (y1 < ymin) {
        x1 = x1 + (x0 - x1) * (ymin - y1) / (y0 - y1);
        y1 = ymin;
    }
    // bottom: inside y < ymax
    if (y0 >= ymax && y1 >= ymax)
        return false;
    if (y0 >= ymax) {
        x0 = x0 + (x1 - x0) * (ymax - y0) / (y1 - y0);
        y0 = ymax - 1.0f;
    } else if (y1 >= ymax) {
        x1 = x1 + (x0 - x1) * (ymax - y1) / (y0 - y1);
        y1 = ymax - 1.0f;
    }
    // left: inside x >= xmin
    if (x0 < xmin && x1 < xmin)
        return false;
    if (x0 < xmin) {
        y0 = y0 + (y1 - y0) * (xmin - x0) / (x1 - x0);
        x0 = xmin;
    } else if (x1 < xmin) {
        y1 = y1 + (y0 - y1) * (xmin - x1) / (x0 - x1);
        x1 = xmin;
    }
    // right: inside x < xmax
    if (x0 >= xmax && x1 >= xmax)
        return false;
    if (x0 >= xmax) {
        y0 = y0 + (y1 - y0) * (xmax - x0) / (x1 - x0);
        x0 = xmax - 1.0f;
    } else if (x1 >= xmax) {
        y1 = y1 + (y0 - y1) * (xmax - x1) / (x0 - x1);
        x1 = xmax - 1.0f;
    }
    return true;
}

// Brightens the pixels x0..x1 (inclusive, any order) of row y, inside the frame.
inline void brightenRun(int y, int xa, int xb)
{
    if (y < 0 || y >= E.yres)
        return;
    if (xa > xb)
        std::swap(xa, xb);
    xa = std::max(xa, 0);
    xb = std::min(xb, E.xres - 1);
    Pixel15* row = E.frameBuffer + static_cast<std::ptrdiff_t>(y) * E.xres;
    for (int x = xa; x <= xb; ++x)
        row[x] = brighten(row[x], E.wireIntensity);
}

}  // namespace

void pyx_drawLineAdd(int ix0, int iy0, int ix1, int iy1)
{
    float x0 = static_cast<float>(ix0), y0 = static_cast<float>(iy0);
    float x1 = static_cast<float>(ix1), y1 = static_cast<float>(iy1);
    if (!clipSegment(x0, y0, x1, y1, E.viewXMin, E.viewYMin, E.viewXMax, E.viewYMax))
        return;
    int x = truncSat(x0), y = truncSat(y0);
    const int xe = truncSat(x1), ye = truncSat(y1);
    const int dx = std::abs(xe - x), dy = std::abs(ye - y);
    const int xstep = xe >= x ? 1 : -1;
    const int ystep = ye >= y ? E.xres : -E.xres;
    const int k = E.wireIntensity;
    Pixel15* p = E.frameBuffer + static_cast<std::ptrdiff_t>(y) * E.xres + x;
    if (2 * dx > 2 * dy) {
        int e = 2 * dy - dx;
        while (x != xe) {
            *p = brighten(*p, k);
            if (e >= 0) {
                p += ystep;
                e -= 2 * dx;
            }
            x += xstep;
            p += xstep;
            e += 2 * dy;
        }
    } else {
        int e = 2 * dx - dy;
        while (y != ye) {
            *p = brighten(*p, k);
            if (e >= 0) {
                p += xstep;
                e -= 2 * dy;
            }
            y += ystep > 0 ? 1 : -1;
            p += ystep;
            e += 2 * dx;
        }
    }
}

void pyx_drawLineRuns(float x0, float y0, float x1, float y1)
{
    // A segment going up the screen is drawn from its upper end point.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const float cy0 = std::ceil(y0);
    const int n = truncSat(std::ceil(y1) - cy0);
    int y = truncSat(cy0);
    if (n < 1) {
        if (y < 0 || y >= E.yres)
            return;
        // Columns beyond the frame are never written: start and stop there.
        const int last = E.xres - 1;
        for (int c = std::max(truncSat(x0), 0); c <= last && static_cast<float>(c) < x1 + 1.0f; ++c)
            brightenRun(y, c, c);
        for (int c = std::max(truncSat(x1), 0); c <= last && static_cast<float>(c) < x0 + 1.0f; ++c)
            brightenRun(y, c, c);
        return;
    }
    const float slope = (x1 - x0) / (y1 - y0);
    float x = x0 + (cy0 - y0) * slope;
    int prev = truncSat(x);
    for (int i = 0; i < n && y < E.yres; ++i) {
        const int cur = truncSat(x);
        brightenRun(y, prev, cur);
        prev = cur;
        x += slope;
        ++y;
    }
}

void pyx_drawFogLine(float x0, float y0, float x1, float y1)
{
    float cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    if (!clipSegment(cx0, cy0, cx1, cy1, E.viewXMin + 1.0f, E.viewYMin + 1.0f, E.viewXMax - 1.0f,
                     E.viewYMax - 1.0f))
        return;
    pyx_drawLineRuns(x0, y0, x1, y1);
    pyx_drawLineRuns(x0 + E.wireOffset, y0, x1 + E.wireOffset, y1);
    pyx_drawLineRuns(x0 - E.wireOffset, y0, x1 - E.wireOffset, y1);
}

void pyx_faceWire(Face* face)
{
    Vertex* p;
    const int n = pyx_wirePolygon(face, p);
    for (int i = 0; i < n; ++i) {
        const Vertex& a = p[i];
        const Vertex& b = p[i + 1 == n ? 0 : i + 1];
        pyx_drawLineAdd(truncSat(1.0f + a.screenX), truncSat(a.screenY), truncSat(1.0f + b.screenX),
                        truncSat(b.screenY));
        pyx_drawLineAdd(truncSat(a.screenX), truncSat(a.screenY), truncSat(b.screenX), truncSat(b.screenY));
        pyx_drawLineAdd(truncSat(a.screenX), truncSat(a.screenY + 1.0f), truncSat(b.screenX),
                        truncSat(b.screenY + 1.0f));
    }
}

void pyx_faceWireFog(Face* face)
{
    Vertex* p;
    const int n = pyx_wireFogPolygon(face, p);
    for (int i = 0; i < n; ++i) {
        const Vertex& a = p[i];
        const Vertex& b = p[i + 1 == n ? 0 : i + 1];
        pyx_drawFogLine(a.screenX, a.screenY, b.screenX, b.screenY);
    }
}

void pyx_faceTexturedWire(Face* face)
{
    E.clipRoutine = pyx_clipPersp;
    E.fillRoutine = pyx_fillPersp;
    pyx_faceUV(face);
    pyx_faceWire(face);
}

void pyx_drawWireTriangle(Vertex*, Vertex*, Vertex*)
{
    pyx_fatalError("breakpoint - in pyx_drawWireTriangle in line.c\n");
}
