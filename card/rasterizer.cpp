// rasterizer.cpp: the card's triangle setup, drawing synchronously into
// the back buffer: exact 28.4 fixed-point edge functions with a top-left
// rule, perspective-correct texturing from the largest level, point or
// bilinear filtering, a W-buffer in a 4.12 floating format, fog from a table
// indexed by w, and opaque or additive blending.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "card/card.h"

namespace pyxcard {
namespace {

// A shade that draws nothing (no colour has bits above 23).
constexpr std::uint32_t kKeyed = 0x01000000;

// ---- sampling ----

// Texels of the sampled level, Bpp bytes each. Checked is for a level that
// runs past the end of texture memory: texels out there read as black.
template <int Bpp, bool Checked>
struct Texels {
    std::size_t start;
    unsigned width, widthMask, heightMask;
    const std::uint32_t* decode;
    explicit Texels(const Texture& tex)
        : start(tex.start), width(unsigned(tex.width)), widthMask(unsigned(tex.width - 1)),
          heightMask(unsigned(tex.height - 1)), decode(tex.decode)
    {
    }
    std::uint32_t operator()(unsigned x, unsigned y) const
    {
        const std::size_t at = start + (std::size_t(y) * width + x) * Bpp;
        if (Checked && at + Bpp > kTexMemBytes)
            return 0;
        if constexpr (Bpp == 1) {
            return decode[textureMemory[at]];
        } else {
            std::uint16_t v;
            std::memcpy(&v, textureMemory + at, 2);
            return decode[v];
        }
    }
};

// A texel coordinate in 1/256 texel, floored, plus a bias that keeps it
// positive. The bias is a multiple of 256 texels, and textures are at most
// 256 texels wide, so the wrapped texel is unchanged; coordinates too large
// for that are first reduced modulo 256 texels, and NaN or infinity sample
// texel 0.
std::int64_t texelFixed(double v)
{
    if (!(v > -1048576.0 && v < 1048576.0))
        v = std::isfinite(v) ? std::fmod(v, 256.0) : 0.0;
    return static_cast<std::int64_t>(v * 256.0 + 1073741824.0);
}

template <class T>
std::uint32_t samplePoint(const T& texels, double s, double t)
{
    const unsigned x = unsigned(texelFixed(s) >> 8) & texels.widthMask;
    const unsigned y = unsigned(texelFixed(t) >> 8) & texels.heightMask;
    return texels(x, y);
}

// The four texels around (s - 1/2, t - 1/2), weighted by its fraction in
// 1/256 (the weights add up to 256 exactly, so that a texel centre gives the
// texel). Red and blue share one multiply.
template <class T>
std::uint32_t sampleBilinear(const T& texels, double s, double t)
{
    const std::int64_t u = texelFixed(s - 0.5), v = texelFixed(t - 0.5);
    const unsigned wm = texels.widthMask, hm = texels.heightMask;
    const unsigned x0 = unsigned(u >> 8) & wm, x1 = (x0 + 1) & wm;
    const unsigned y0 = unsigned(v >> 8) & hm, y1 = (y0 + 1) & hm;
    const unsigned fx = unsigned(u & 255), fy = unsigned(v & 255);
    const unsigned w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - w10 - w01 - w11;
    const std::uint32_t c00 = texels(x0, y0), c10 = texels(x1, y0), c01 = texels(x0, y1), c11 = texels(x1, y1);
    const std::uint32_t rb =
        (c00 & 0xFF00FF) * w00 + (c10 & 0xFF00FF) * w10 + (c01 & 0xFF00FF) * w01 + (c11 & 0xFF00FF) * w11;
    const std::uint32_t g =
        (c00 & 0x00FF00) * w00 + (c10 & 0x00FF00) * w10 + (c01 & 0x00FF00) * w01 + (c11 & 0x00FF00) * w11;
    return ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0x00FF00);
}

// ---- depth ----

// W-buffer value: w in a 4-bit exponent, 12-bit mantissa floating format,
// 0 below w = 1 and 0xFFFF from w = 65536 on (or for oow <= 0).
std::uint16_t wDepth(double oow, double w)
{
    if (!(oow > 0.0))
        return 0xFFFF;
    if (w < 1.0)
        return 0;
    if (!(w < 65536.0))
        return 0xFFFF;
    std::uint64_t bits;  // (no std::bit_cast in every C++ library yet)
    std::memcpy(&bits, &w, sizeof bits);
    const unsigned exponent = unsigned(bits >> 52) - 1023;
    const unsigned mantissa = unsigned(bits >> 40) & 0xFFF;
    return static_cast<std::uint16_t>((exponent << 12) | mantissa);
}

std::uint16_t zDepth(double ooz)
{
    return static_cast<std::uint16_t>(ooz > 0.0 ? (ooz < 65535.0 ? ooz : 65535.0) : 0.0);
}

bool depthPasses(FxI32 function, std::uint16_t incoming, std::uint16_t stored)
{
    switch (function) {
    case GR_CMP_NEVER:
        return false;
    case GR_CMP_LESS:
        return incoming < stored;
    case GR_CMP_EQUAL:
        return incoming == stored;
    case GR_CMP_LEQUAL:
        return incoming <= stored;
    case GR_CMP_GREATER:
        return incoming > stored;
    case GR_CMP_NOTEQUAL:
        return incoming != stored;
    case GR_CMP_GEQUAL:
        return incoming >= stored;
    default:
        return true;
    }
}

std::uint8_t channel(double v) { return static_cast<std::uint8_t>(v > 0.0 ? (v < 255.0 ? v : 255.0) : 0.0); }

// ---- triangle setup ----

std::int64_t floorDiv(std::int64_t n, std::int64_t d)
{
    std::int64_t q = n / d;
    if (n % d != 0 && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// An edge function in 1/16 pixel, E(P) = a * Px + b * Py + c, positive on
// the inside. Pixels whose centre lies exactly on an edge belong to the
// triangle when that edge is a top or a left edge, so that of two triangles
// sharing an edge exactly one draws them.
struct Edge {
    std::int64_t a, b, c;
    std::int64_t bias;  // 0 on top and left edges, -1 elsewhere
};

Edge makeEdge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    return {-dy, dx, dy * x0 - dx * y0, topLeft ? 0 : -1};
}

// An attribute's value over the screen: at (x, y) it is
// base + dx * (x - x0) + dy * (y - y0).
struct Plane {
    double base, dx, dy;
};

struct Setup {
    double x0, y0;   // first vertex, pixels
    double x10, y10, x20, y20;
    double area;     // twice the signed area, pixels squared
    Plane plane(double f0, double f1, double f2) const
    {
        const double d1 = f1 - f0, d2 = f2 - f0;
        return {f0, (d1 * y20 - d2 * y10) / area, (d2 * x10 - d1 * x20) / area};
    }
};

bool snap(float v, std::int64_t& out)
{
    if (!(v >= -kCoordLimit && v <= kCoordLimit))
        return false;
    out = static_cast<std::int64_t>(std::floor(double(v) * 16.0 + 0.5));
    return true;
}

// A triangle set up for drawing: its edges, its rows on screen, the
// planes of its attributes and what each pixel does.
struct Triangle {
    Edge edges[3];
    int rowFirst, rowLast;
    double x0, y0;  // the origin of the planes
    Plane oow, ooz, sow, tow, red, green, blue;
    bool depthOn, wBuffer, depthWrite, additive, fog;
    FxI32 depthFunction;
};

// The colour c moved towards the fog colour by the fog table's entry for w
// (the W-buffer value's top six bits pick the entry, the next ten weigh it
// against the entry after it).
std::uint32_t fogged(std::uint32_t c, double oow, double w)
{
    const State& st = card.state;
    unsigned f;
    const unsigned d = wDepth(oow, w);
    const unsigned i = d >> 10, frac = d & 1023;
    if (i + 1 < unsigned(kFogTableSize))
        f = (unsigned(st.fogTable[i]) * (1024 - frac) + unsigned(st.fogTable[i + 1]) * frac + 512) >> 10;
    else
        f = st.fogTable[kFogTableSize - 1];
    auto mix = [f](unsigned from, unsigned to) {
        const int d = int(to) - int(from);
        return unsigned(int(from) + (d * int(f) + (d >= 0 ? 127 : -127)) / 255);
    };
    const std::uint32_t k = st.fogColour;
    return rgb(mix((c >> 16) & 255, (k >> 16) & 255), mix((c >> 8) & 255, (k >> 8) & 255), mix(c & 255, k & 255));
}

// The pixels of row py inside all three edges, [lo, hi]; lo > hi when none.
void rowSpan(const Triangle& tri, int py, std::int64_t& lo, std::int64_t& hi)
{
    // E(px) = step * px + rowValue at the pixel centres (16 px + 8, 16 py + 8).
    lo = 0;
    hi = kWidth - 1;
    for (const Edge& e : tri.edges) {
        const std::int64_t step = 16 * e.a;
        const std::int64_t need = -(e.a * 8 + e.b * (16 * std::int64_t(py) + 8) + e.c + e.bias);
        if (step > 0)
            lo = std::max(lo, -floorDiv(-need, step));
        else if (step < 0)
            hi = std::min(hi, floorDiv(need, step));
        else if (need > 0)
            hi = -1;
    }
}

// Fills the triangle. For each span, colour.row(at) gives the function from
// a pixel's index in the span and its w = 1 / oow to its 0x00RRGGBB colour;
// at(plane) is the plane's value at the span's first pixel.
template <bool NeedW, class Colour>
void fill(const Triangle& tri, Colour colour)
{
    std::uint16_t* const back = colourBuffers[1 - card.front];
    for (int py = tri.rowFirst; py <= tri.rowLast; ++py) {
        std::int64_t lo, hi;
        rowSpan(tri, py, lo, hi);
        if (lo > hi)
            continue;
        const double cx = double(lo) + 0.5 - tri.x0, cy = double(py) + 0.5 - tri.y0;
        auto at = [cx, cy](const Plane& p) { return p.base + p.dx * cx + p.dy * cy; };
        const double oow0 = at(tri.oow), ooz0 = at(tri.ooz);

        std::uint16_t* const row = back + py * kWidth;
        std::uint16_t* const depthRow = depthBuffer + py * kWidth;
        const auto shade = colour.row(at);
        for (int px = int(lo); px <= int(hi); ++px) {
            const double i = double(px - lo);
            const double q = oow0 + tri.oow.dx * i;
            const double w = NeedW || tri.fog ? 1.0 / q : 0.0;
            std::uint16_t depth = 0;
            if (tri.depthOn) {
                depth = tri.wBuffer ? wDepth(q, w) : zDepth(ooz0 + tri.ooz.dx * i);
                if (!depthPasses(tri.depthFunction, depth, depthRow[px]))
                    continue;
            }
            const std::uint32_t shaded = shade(i, w);
            if (shaded & kKeyed)
                continue;
            const std::uint16_t c = pack565(tri.fog ? fogged(shaded, q, w) : shaded);
            row[px] = tri.additive ? addSaturating(row[px], c) : c;
            if (tri.depthWrite)
                depthRow[px] = depth;
        }
    }
}

// Texture colour: s and t from sow and tow over oow. With the chroma key
// on, a pixel whose nearest texel is the key colour is not drawn (kKeyed).
template <int Bpp, bool Checked, bool Bilinear, bool Key>
struct Textured {
    const Triangle& tri;
    const Texture& tex;
    std::uint32_t key;
    template <class Start>
    auto row(Start start) const
    {
        const double sow0 = start(tri.sow), tow0 = start(tri.tow);
        const double dsow = tri.sow.dx, dtow = tri.tow.dx, scale = tex.scale;
        const Texels<Bpp, Checked> texels(tex);
        const std::uint32_t k = key;
        return [=](double i, double w) {
            const double s = (sow0 + dsow * i) * w * scale;
            const double t = (tow0 + dtow * i) * w * scale;
            if (Key && samplePoint(texels, s, t) == k)
                return kKeyed;
            return Bilinear ? sampleBilinear(texels, s, t) : samplePoint(texels, s, t);
        };
    }
};

// The vertices' colours, interpolated.
struct Iterated {
    const Triangle& tri;
    template <class Start>
    auto row(Start start) const
    {
        const double r0 = start(tri.red), g0 = start(tri.green), b0 = start(tri.blue);
        const double dr = tri.red.dx, dg = tri.green.dx, db = tri.blue.dx;
        return [=](double i, double) { return rgb(channel(r0 + dr * i), channel(g0 + dg * i), channel(b0 + db * i)); };
    }
};

struct Black {
    template <class Start>
    auto row(Start) const
    {
        return [](double, double) { return std::uint32_t(0); };
    }
};

template <int Bpp, bool Checked, bool Key>
void fillTextured(const Triangle& tri, const Texture& tex, bool bilinear, std::uint32_t key)
{
    if (bilinear)
        fill<true>(tri, Textured<Bpp, Checked, true, Key>{tri, tex, key});
    else
        fill<true>(tri, Textured<Bpp, Checked, false, Key>{tri, tex, key});
}

template <int Bpp, bool Checked>
void fillTextured(const Triangle& tri, const Texture& tex, bool bilinear)
{
    const State& st = card.state;
    if (st.chromakeyMode == GR_CHROMAKEY_ENABLE)
        fillTextured<Bpp, Checked, true>(tri, tex, bilinear, st.chromakeyValue);
    else
        fillTextured<Bpp, Checked, false>(tri, tex, bilinear, 0);
}

}  // namespace

void drawTriangle(const GrVertex& va, const GrVertex& vb, const GrVertex& vc)
{
    std::int64_t X[3], Y[3];
    const GrVertex* v[3] = {&va, &vb, &vc};
    for (int i = 0; i < 3; ++i)
        if (!snap(v[i]->x, X[i]) || !snap(v[i]->y, Y[i]))
            return;
    const std::int64_t area16 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area16 == 0)
        return;

    Triangle tri;
    // Edges run so that the inside is positive whichever way the triangle
    // winds.
    if (area16 > 0) {
        tri.edges[0] = makeEdge(X[0], Y[0], X[1], Y[1]);
        tri.edges[1] = makeEdge(X[1], Y[1], X[2], Y[2]);
        tri.edges[2] = makeEdge(X[2], Y[2], X[0], Y[0]);
    } else {
        tri.edges[0] = makeEdge(X[0], Y[0], X[2], Y[2]);
        tri.edges[1] = makeEdge(X[2], Y[2], X[1], Y[1]);
        tri.edges[2] = makeEdge(X[1], Y[1], X[0], Y[0]);
    }
    const std::int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    tri.rowFirst = int(std::max<std::int64_t>(0, floorDiv(minY, 16)));
    tri.rowLast = int(std::min<std::int64_t>(kHeight - 1, floorDiv(maxY, 16)));
    if (tri.rowFirst > tri.rowLast)
        return;

    Setup setup;
    setup.x0 = double(X[0]) / 16.0;
    setup.y0 = double(Y[0]) / 16.0;
    setup.x10 = double(X[1] - X[0]) / 16.0;
    setup.y10 = double(Y[1] - Y[0]) / 16.0;
    setup.x20 = double(X[2] - X[0]) / 16.0;
    setup.y20 = double(Y[2] - Y[0]) / 16.0;
    setup.area = double(area16) / 256.0;
    tri.x0 = setup.x0;
    tri.y0 = setup.y0;
    tri.oow = setup.plane(va.oow, vb.oow, vc.oow);
    tri.ooz = setup.plane(va.ooz, vb.ooz, vc.ooz);
    tri.sow = setup.plane(va.tmuvtx[0].sow, vb.tmuvtx[0].sow, vc.tmuvtx[0].sow);
    tri.tow = setup.plane(va.tmuvtx[0].tow, vb.tmuvtx[0].tow, vc.tmuvtx[0].tow);
    tri.red = setup.plane(va.r, vb.r, vc.r);
    tri.green = setup.plane(va.g, vb.g, vc.g);
    tri.blue = setup.plane(va.b, vb.b, vc.b);

    const State& st = card.state;
    tri.depthOn = st.depthMode == GR_DEPTHBUFFER_ZBUFFER || st.depthMode == GR_DEPTHBUFFER_WBUFFER;
    tri.wBuffer = st.depthMode == GR_DEPTHBUFFER_WBUFFER;
    tri.depthWrite = tri.depthOn && st.depthMask;
    tri.depthFunction = st.depthFunction;
    tri.additive = st.rgbSrc == GR_BLEND_ONE && st.rgbDst == GR_BLEND_ONE;
    tri.fog = st.fogMode == GR_FOG_WITH_TABLE;

    const Texture& tex = st.texture;
    if (st.colourCombine == GR_COLORCOMBINE_ITRGB) {
        if (tri.wBuffer)
            fill<true>(tri, Iterated{tri});
        else
            fill<false>(tri, Iterated{tri});
    } else if (st.colourCombine == GR_COLORCOMBINE_ZERO || st.texCombine == GR_TEXTURECOMBINE_ZERO ||
               !tex.valid) {
        if (tri.wBuffer)
            fill<true>(tri, Black{});
        else
            fill<false>(tri, Black{});
    } else {
        const bool bilinear = st.magFilter == GR_TEXTUREFILTER_BILINEAR;
        const std::uint64_t end =
            std::uint64_t(tex.start) + std::uint64_t(tex.width) * unsigned(tex.height) * unsigned(tex.bytesPerTexel);
        const bool inside = end <= kTexMemBytes;
        if (tex.bytesPerTexel == 1)
            inside ? fillTextured<1, false>(tri, tex, bilinear) : fillTextured<1, true>(tri, tex, bilinear);
        else
            inside ? fillTextured<2, false>(tri, tex, bilinear) : fillTextured<2, true>(tri, tex, bilinear);
    }
}

}  // namespace pyxcard
