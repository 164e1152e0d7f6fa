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

// brighten by one intensity for every pixel value: a line pixel is one
// look-up. The two intensities used last are kept (parts switch between
// their own and the scene's).
struct BrightenTable {
    int intensity;
    bool made = false;
    Pixel15 of[65536];
};
BrightenTable brightenTables[2];
int lastTable = 0;

const Pixel15* brightenTable(int k)
{
    if (brightenTables[lastTable].made && brightenTables[lastTable].intensity == k)
        return brightenTables[lastTable].of;
    lastTable ^= 1;
    BrightenTable& t = brightenTables[lastTable];
    if (!t.made || t.intensity != k) {
        for (int p = 0; p < 65536; ++p)
            t.of[p] = brighten(static_cast<Pixel15>(p), k);
        t.intensity = k;
        t.made = true;
    }
    return t.of;
}

// The Bresenham walk of pyx_drawLineAdd from (x, y) to (xe, ye), end point
// excluded, on integers inside the frame: put(p) for each pixel's address.
template <class Put>
inline void bresenham(int x, int y, int xe, int ye, Put&& put)
{
    const int dx = std::abs(xe - x), dy = std::abs(ye - y);
    const int xstep = xe >= x ? 1 : -1;
    const int ystep = ye >= y ? E.xres : -E.xres;
    Pixel15* p = E.frameBuffer + static_cast<std::ptrdiff_t>(y) * E.xres + x;
    if (2 * dx > 2 * dy) {
        int e = 2 * dy - dx;
        while (x != xe) {
            put(p);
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
            put(p);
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
    const Pixel15* lut = brightenTable(E.wireIntensity);
    for (int x = xa; x <= xb; ++x)
        row[x] = lut[row[x]];
}

}  // namespace

void pyx_drawLineAdd(int ix0, int iy0, int ix1, int iy1)
{
    float x0 = static_cast<float>(ix0), y0 = static_cast<float>(iy0);
    float x1 = static_cast<float>(ix1), y1 = static_cast<float>(iy1);
    if (!clipSegment(x0, y0, x1, y1, E.viewXMin, E.viewYMin, E.viewXMax, E.viewYMax))
        return;
    const Pixel15* lut = brightenTable(E.wireIntensity);
    bresenham(truncSat(x0), truncSat(y0), truncSat(x1), truncSat(y1), [lut](Pixel15* p) { *p = lut[*p]; });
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
        pyx_drawWireEdge(a.screenX, a.screenY, b.screenX, b.screenY);
    }
}

void pyx_drawWireEdge(float ax, float ay, float bx, float by)
{
    // The three passes: one pixel to the right, in place, one pixel down.
    const int x0 = truncSat(ax), y0 = truncSat(ay), x1 = truncSat(bx), y1 = truncSat(by);
    const int rx0 = truncSat(1.0f + ax), rx1 = truncSat(1.0f + bx);
    const int dy0 = truncSat(ay + 1.0f), dy1 = truncSat(by + 1.0f);
    // When the outer passes are the middle one moved by a whole pixel and
    // none of the three needs clipping, they brighten the middle one's pixels
    // moved by that pixel: one walk brightens all three. Each pixel is
    // brightened as often as before, and brightening is one and the same
    // operation every time, so the order does not change the result.
    const int xlo = std::min(x0, x1), xhi = std::max(x0, x1), ylo = std::min(y0, y1), yhi = std::max(y0, y1);
    const bool inside = xlo >= 0 && xhi < E.xres - 1 && ylo >= 0 && yhi < E.yres - 1 &&
                        static_cast<float>(xlo) >= E.viewXMin && static_cast<float>(xhi) + 1.0f < E.viewXMax &&
                        static_cast<float>(ylo) >= E.viewYMin && static_cast<float>(yhi) + 1.0f < E.viewYMax;
    if (inside && rx0 == x0 + 1 && rx1 == x1 + 1 && dy0 == y0 + 1 && dy1 == y1 + 1) {
        const Pixel15* lut = brightenTable(E.wireIntensity);
        const std::ptrdiff_t down = E.xres;
        bresenham(x0, y0, x1, y1, [lut, down](Pixel15* q) {
            q[1] = lut[q[1]];
            q[0] = lut[q[0]];
            q[down] = lut[q[down]];
        });
        return;
    }
    pyx_drawLineAdd(rx0, y0, rx1, y1);
    pyx_drawLineAdd(x0, y0, x1, y1);
    pyx_drawLineAdd(x0, dy0, x1, dy1);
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
