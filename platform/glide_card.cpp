// glide_card.cpp: the 3dfx card, drawn in software. A 640 x 480 screen of
// two RGB565 colour buffers and one 16-bit depth buffer, 4 MB of texture
// memory on unit 0, and a triangle setup that draws synchronously into the
// back buffer: exact 28.4 fixed-point edge functions with a top-left rule,
// perspective-correct texturing from the largest level, point or bilinear
// filtering, a W-buffer in a 4.12 floating format, and opaque or additive
// blending.
//
// The .3DF texture files read by gu3dfGetInfo and gu3dfLoad are laid out as:
//   four text lines, each ending in '\n' (an optional '\r' before it):
//     "3df v1.1"
//     the format name: rgb332 yiq a8 i8 ai44 p8 argb8332 ayiq8422 rgb565
//                      argb1555 argb4444 ai88 ap88
//     "lod range: S L"     smallest and largest level's longer side, 1..256
//     "aspect ratio: W H"  8 1, 4 1, 2 1, 1 1, 1 2, 1 4 or 1 8
//   the table of the format: yiq and ayiq8422 an NCC table of 40 big-endian
//   16-bit words, p8 and ap88 a palette of 256 big-endian 0x00RRGGBB words;
//   then every level from the largest down, row by row, one byte a texel for
//   the 8-bit formats and a big-endian 16-bit word for the others.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/glide2x.h"
#include "platform/video.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;
constexpr std::uint32_t kTexMemBytes = 4u * 1024u * 1024u;
// Vertices further out than this many pixels are refused: their 28.4
// positions and the edge products stay well inside 64 bits.
constexpr double kCoordLimit = 1 << 20;

std::uint16_t colourBuffers[2][kPixels];
std::uint16_t depthBuffer[kPixels];
std::uint8_t textureMemory[kTexMemBytes];

// What triangles sample: the level at start (the largest one downloaded
// for the source's even/odd choice), its size, and how s and t, given in
// texels of the texture's largest level, scale to it.
struct Texture {
    bool valid = false;
    FxU32 start = 0;
    int width = 0, height = 0;
    int bytesPerTexel = 1;
    double scale = 1.0;
    const std::uint32_t* decode = nullptr;  // texel value -> 0x00RRGGBB
};

struct State {
    FxI32 minFilter = GR_TEXTUREFILTER_POINT_SAMPLED;
    FxI32 magFilter = GR_TEXTUREFILTER_POINT_SAMPLED;
    FxI32 mipMapMode = GR_MIPMAP_DISABLE;
    FxBool lodBlend = FXFALSE;
    FxI32 depthMode = GR_DEPTHBUFFER_DISABLE;
    FxI32 depthFunction = GR_CMP_LESS;
    bool depthMask = true;
    FxI32 rgbSrc = GR_BLEND_ONE, rgbDst = GR_BLEND_ZERO;
    FxI32 alphaSrc = GR_BLEND_ONE, alphaDst = GR_BLEND_ZERO;
    FxI32 alphaSource = GR_ALPHASOURCE_CC_ALPHA;
    FxI32 colourCombine = GR_COLORCOMBINE_ITRGB;
    FxI32 texCombine = GR_TEXTURECOMBINE_DECAL;
    Texture texture;
};

struct Card {
    bool present = true;        // answers grSstQueryHardware
    bool openSucceeds = true;   // grSstWinOpen may succeed
    bool videoOpen = false;     // this card opened the display
    int front = 0;              // which colour buffer is shown
    State state;
};

Card card;
std::FILE* (*fileOpener)(const char*, const char*) = nullptr;

// ---- texture geometry ----

int texelBytes(GrTextureFormat_t format)
{
    if (format >= GR_TEXFMT_RGB_332 && format <= GR_TEXFMT_P_8)
        return 1;
    if (format >= GR_TEXFMT_ARGB_8332 && format <= GR_TEXFMT_AP_88)
        return 2;
    return 0;
}

struct LevelSize {
    int width, height;
};

// The level's longer side is 256 >> lod; the aspect ratio sets the shorter.
LevelSize levelSize(GrLOD_t lod, GrAspectRatio_t aspect)
{
    const int side = 256 >> lod;
    const int wider = GR_ASPECT_1x1 - aspect;  // log2 of width / height
    if (wider >= 0)
        return {side, std::max(1, side >> wider)};
    return {std::max(1, side >> -wider), side};
}

bool validTexture(GrLOD_t smallLod, GrLOD_t largeLod, GrAspectRatio_t aspect, GrTextureFormat_t format)
{
    return largeLod >= GR_LOD_256 && smallLod <= GR_LOD_1 && smallLod >= largeLod && aspect >= GR_ASPECT_8x1 &&
           aspect <= GR_ASPECT_1x8 && texelBytes(format) > 0;
}

bool validInfo(const GrTexInfo* info)
{
    return info && validTexture(info->smallLod, info->largeLod, info->aspectRatio, info->format);
}

bool levelSelected(GrLOD_t lod, FxU32 evenOdd)
{
    return (evenOdd & (lod % 2 == 0 ? GR_MIPMAPLEVELMASK_EVEN : GR_MIPMAPLEVELMASK_ODD)) != 0;
}

std::uint32_t levelBytes(GrLOD_t lod, GrAspectRatio_t aspect, GrTextureFormat_t format)
{
    const LevelSize s = levelSize(lod, aspect);
    return static_cast<std::uint32_t>(s.width * s.height * texelBytes(format));
}

// ---- texel colours ----

std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }
unsigned expand5(unsigned v) { return (v << 3) | (v >> 2); }
unsigned expand6(unsigned v) { return (v << 2) | (v >> 4); }
unsigned expand4(unsigned v) { return v * 17; }
unsigned expand3(unsigned v) { return (v << 5) | (v << 2) | (v >> 1); }
unsigned expand2(unsigned v) { return v * 0x55; }

std::uint32_t fromRgb332(unsigned v) { return rgb(expand3(v >> 5), expand3((v >> 2) & 7), expand2(v & 3)); }
std::uint32_t grey(unsigned v) { return rgb(v, v, v); }

// The card holds no palette and no NCC table: palette indices show as grey
// levels, YIQ texels as the grey of their Y bits.
std::uint32_t texelColour(GrTextureFormat_t format, unsigned v)
{
    switch (format) {
    case GR_TEXFMT_RGB_332:
        return fromRgb332(v);
    case GR_TEXFMT_YIQ_422:
        return grey(expand4(v >> 4));
    case GR_TEXFMT_ALPHA_8:
        return grey(255);
    case GR_TEXFMT_INTENSITY_8:
    case GR_TEXFMT_P_8:
        return grey(v);
    case GR_TEXFMT_ALPHA_INTENSITY_44:
        return grey(expand4(v & 15));
    case GR_TEXFMT_ARGB_8332:
        return fromRgb332(v & 0xFF);
    case GR_TEXFMT_AYIQ_8422:
        return grey(expand4((v >> 4) & 15));
    case GR_TEXFMT_RGB_565:
        return rgb(expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31));
    case GR_TEXFMT_ARGB_1555:
        return rgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
    case GR_TEXFMT_ARGB_4444:
        return rgb(expand4((v >> 8) & 15), expand4((v >> 4) & 15), expand4(v & 15));
    case GR_TEXFMT_ALPHA_INTENSITY_88:
    case GR_TEXFMT_AP_88:
        return grey(v & 0xFF);
    default:
        return 0;
    }
}

// One decoding table a format, made the first time a texture of it is
// sourced: 256 entries for the 8-bit formats, 65536 for the 16-bit ones.
const std::uint32_t* decodeTable(GrTextureFormat_t format)
{
    static std::vector<std::uint32_t> tables[GR_TEXFMT_AP_88 + 1];
    std::vector<std::uint32_t>& t = tables[format];
    if (t.empty()) {
        t.resize(texelBytes(format) == 1 ? 256 : 65536);
        for (std::size_t v = 0; v < t.size(); ++v)
            t[v] = texelColour(format, static_cast<unsigned>(v));
    }
    return t.data();
}

std::uint16_t pack565(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

std::uint16_t addSaturating(std::uint16_t a, std::uint16_t b)
{
    const unsigned r = std::min(31u, unsigned(a >> 11) + unsigned(b >> 11));
    const unsigned g = std::min(63u, unsigned((a >> 5) & 63) + unsigned((b >> 5) & 63));
    const unsigned bl = std::min(31u, unsigned(a & 31) + unsigned(b & 31));
    return static_cast<std::uint16_t>((r << 11) | (g << 5) | bl);
}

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
    bool depthOn, wBuffer, depthWrite, additive;
    FxI32 depthFunction;
};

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
            const double w = NeedW ? 1.0 / q : 0.0;
            std::uint16_t depth = 0;
            if (tri.depthOn) {
                depth = tri.wBuffer ? wDepth(q, w) : zDepth(ooz0 + tri.ooz.dx * i);
                if (!depthPasses(tri.depthFunction, depth, depthRow[px]))
                    continue;
            }
            const std::uint16_t c = pack565(shade(i, w));
            row[px] = tri.additive ? addSaturating(row[px], c) : c;
            if (tri.depthWrite)
                depthRow[px] = depth;
        }
    }
}

// Texture colour: s and t from sow and tow over oow.
template <int Bpp, bool Checked, bool Bilinear>
struct Textured {
    const Triangle& tri;
    const Texture& tex;
    template <class Start>
    auto row(Start start) const
    {
        const double sow0 = start(tri.sow), tow0 = start(tri.tow);
        const double dsow = tri.sow.dx, dtow = tri.tow.dx, scale = tex.scale;
        const Texels<Bpp, Checked> texels(tex);
        return [=](double i, double w) {
            const double s = (sow0 + dsow * i) * w * scale;
            const double t = (tow0 + dtow * i) * w * scale;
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

template <int Bpp, bool Checked>
void fillTextured(const Triangle& tri, const Texture& tex, bool bilinear)
{
    if (bilinear)
        fill<true>(tri, Textured<Bpp, Checked, true>{tri, tex});
    else
        fill<true>(tri, Textured<Bpp, Checked, false>{tri, tex});
}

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

// ---- .3DF files ----

struct FormatName {
    std::string_view name;
    GrTextureFormat_t format;
};
constexpr FormatName kFormatNames[] = {
    {"rgb332", GR_TEXFMT_RGB_332},
    {"yiq", GR_TEXFMT_YIQ_422},
    {"a8", GR_TEXFMT_ALPHA_8},
    {"i8", GR_TEXFMT_INTENSITY_8},
    {"ai44", GR_TEXFMT_ALPHA_INTENSITY_44},
    {"p8", GR_TEXFMT_P_8},
    {"argb8332", GR_TEXFMT_ARGB_8332},
    {"ayiq8422", GR_TEXFMT_AYIQ_8422},
    {"rgb565", GR_TEXFMT_RGB_565},
    {"argb1555", GR_TEXFMT_ARGB_1555},
    {"argb4444", GR_TEXFMT_ARGB_4444},
    {"ai88", GR_TEXFMT_ALPHA_INTENSITY_88},
    {"ap88", GR_TEXFMT_AP_88},
};
constexpr std::string_view kSides[] = {"256", "128", "64", "32", "16", "8", "4", "2", "1"};  // by GR_LOD_
constexpr std::string_view kAspects[] = {"8 1", "4 1", "2 1", "1 1", "1 2", "1 4", "1 8"};   // by GR_ASPECT_

// Longer than any header line; a line this long is not a header.
constexpr std::size_t kMaxLine = 64;
// The most a .3DF file's contents can take: four header lines, a palette
// and every level of a 256 x 256 16-bit texture.
constexpr std::size_t kMaxFileBytes = 4 * (kMaxLine + 1) + 1024 + 2 * 256 * 256 * 2;

struct Parsed3df {
    Gu3dfHeader header;
    std::size_t headerBytes;  // the four lines
    std::size_t tableBytes;   // 0, 80 or 1024
    std::uint32_t texelBytes; // all levels
};

// The next line from at, without its '\n' and optional '\r'.
bool nextLine(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::string_view& line)
{
    const std::size_t end = std::min(bytes.size(), at + kMaxLine + 1);
    for (std::size_t i = at; i < end; ++i) {
        if (bytes[i] == '\n') {
            std::size_t n = i - at;
            if (n > 0 && bytes[i - 1] == '\r')
                --n;
            line = std::string_view(reinterpret_cast<const char*>(bytes.data() + at), n);
            at = i + 1;
            return true;
        }
    }
    return false;
}

int sideLod(std::string_view s)
{
    for (int lod = 0; lod < 9; ++lod)
        if (s == kSides[lod])
            return lod;
    return -1;
}

bool parse3df(const std::vector<std::uint8_t>& bytes, Parsed3df& out)
{
    std::size_t at = 0;
    std::string_view magic, name, range, ratio;
    if (!nextLine(bytes, at, magic) || !nextLine(bytes, at, name) || !nextLine(bytes, at, range) ||
        !nextLine(bytes, at, ratio))
        return false;
    if (magic != "3df v1.1")
        return false;

    int format = -1;
    for (const FormatName& f : kFormatNames)
        if (name == f.name)
            format = f.format;
    if (format < 0)
        return false;

    constexpr std::string_view kRange = "lod range: ";
    if (!range.starts_with(kRange))
        return false;
    range.remove_prefix(kRange.size());
    const std::size_t space = range.find(' ');
    if (space == std::string_view::npos)
        return false;
    const int smallLod = sideLod(range.substr(0, space)), largeLod = sideLod(range.substr(space + 1));
    if (smallLod < 0 || largeLod < 0 || smallLod < largeLod)
        return false;

    constexpr std::string_view kRatio = "aspect ratio: ";
    if (!ratio.starts_with(kRatio))
        return false;
    ratio.remove_prefix(kRatio.size());
    int aspect = -1;
    for (int a = 0; a < 7; ++a)
        if (ratio == kAspects[a])
            aspect = a;
    if (aspect < 0)
        return false;

    const LevelSize largest = levelSize(largeLod, aspect);
    out.header = {FxU32(largest.width), FxU32(largest.height), smallLod, largeLod, aspect, format};
    out.headerBytes = at;
    out.tableBytes = format == GR_TEXFMT_YIQ_422 || format == GR_TEXFMT_AYIQ_8422 ? 80
                     : format == GR_TEXFMT_P_8 || format == GR_TEXFMT_AP_88   ? 1024
                                                                               : 0;
    out.texelBytes = 0;
    for (int lod = largeLod; lod <= smallLod; ++lod)
        out.texelBytes += levelBytes(lod, aspect, format);
    return true;
}

// Up to limit bytes of the file, through the engine's opener.
bool readFile(const char* filename, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    if (!filename)
        return false;
    std::FILE* f = fileOpener ? fileOpener(filename, "rb") : std::fopen(filename, "rb");
    if (!f)
        return false;
    bytes.resize(limit);
    const std::size_t n = std::fread(bytes.data(), 1, limit, f);
    std::fclose(f);
    bytes.resize(n);
    return true;
}

std::uint16_t bigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void clearColour(int buffer, std::uint16_t c) { std::fill_n(colourBuffers[buffer], kPixels, c); }

void closeVideo()
{
    if (card.videoOpen)
        plat_videoClose();
    card.videoOpen = false;
}

}  // namespace

// ---- the Glide calls ----

void grGlideGetVersion(char version[80])
{
    if (!version)
        return;
    std::snprintf(version, 80, "%s", "Glide Version 2.46 (PYX software card)");
}

void grGlideInit() { card.state = State{}; }

FxBool grSstQueryHardware(GrHwConfiguration* hw)
{
    if (!hw)
        return FXFALSE;
    if (!card.present) {
        hw->num_sst = 0;
        return FXFALSE;
    }
    hw->num_sst = 1;
    hw->fbRam = 2;
    hw->tmuRam = int(kTexMemBytes >> 20);
    return FXTRUE;
}

void grSstSelect(int) {}

FxBool grSstWinOpen(FxU32, FxI32 resolution, FxI32, FxI32, FxI32, int colorBuffers, int auxBuffers)
{
    if (!card.present || !card.openSucceeds)
        return FXFALSE;
    if (resolution != GR_RESOLUTION_640x480 || colorBuffers != 2 || auxBuffers != 1)
        return FXFALSE;
    if (!card.videoOpen) {
        if (!plat_videoOpen(kWidth, kHeight, 16))
            return FXFALSE;
        card.videoOpen = true;
    }
    clearColour(0, 0);
    clearColour(1, 0);
    std::fill_n(depthBuffer, kPixels, std::uint16_t(0xFFFF));
    return FXTRUE;
}

void grGlideShutdown() { closeVideo(); }

FxU32 grTexMinAddress(GrChipID_t) { return 0; }
FxU32 grTexMaxAddress(GrChipID_t tmu) { return tmu == GR_TMU0 ? kTexMemBytes : 0; }

void grTexFilterMode(GrChipID_t tmu, FxI32 minFilter, FxI32 magFilter)
{
    auto valid = [](FxI32 f) { return f == GR_TEXTUREFILTER_POINT_SAMPLED || f == GR_TEXTUREFILTER_BILINEAR; };
    if (tmu != GR_TMU0 || !valid(minFilter) || !valid(magFilter))
        return;
    card.state.minFilter = minFilter;
    card.state.magFilter = magFilter;
}

void grTexMipMapMode(GrChipID_t tmu, FxI32 mode, FxBool lodBlend)
{
    if (tmu != GR_TMU0)
        return;
    card.state.mipMapMode = mode;
    card.state.lodBlend = lodBlend;
}

void grDepthBufferMode(FxI32 mode)
{
    if (mode >= GR_DEPTHBUFFER_DISABLE && mode <= GR_DEPTHBUFFER_WBUFFER)
        card.state.depthMode = mode;
}

void grDepthBufferFunction(FxI32 function)
{
    if (function >= GR_CMP_NEVER && function <= GR_CMP_ALWAYS)
        card.state.depthFunction = function;
}

void grDepthMask(FxBool enable) { card.state.depthMask = enable != FXFALSE; }

void grBufferClear(GrColor_t color, GrAlpha_t, FxU32 depth)
{
    clearColour(1 - card.front, pack565(color & 0xFFFFFF));
    std::fill_n(depthBuffer, kPixels, static_cast<std::uint16_t>(depth & 0xFFFF));
}

void grBufferSwap(int)
{
    card.front = 1 - card.front;
    if (card.videoOpen)
        plat_videoPresent(colourBuffers[card.front], kWidth, kHeight);
}

void grSstIdle() {}

namespace {

// The colour buffer a region call names (back or front), or null.
std::uint16_t* regionBuffer(FxI32 buffer)
{
    if (buffer == GR_BUFFER_BACKBUFFER)
        return colourBuffers[1 - card.front];
    if (buffer == GR_BUFFER_FRONTBUFFER)
        return colourBuffers[card.front];
    return nullptr;
}

// The rows and columns of a region that lie on the screen.
bool clipRegion(FxU32 x, FxU32 y, FxU32 width, FxU32 height, FxU32& w, FxU32& h)
{
    if (x >= FxU32(kWidth) || y >= FxU32(kHeight))
        return false;
    w = std::min<FxU32>(width, FxU32(kWidth) - x);
    h = std::min<FxU32>(height, FxU32(kHeight) - y);
    return true;
}

}  // namespace

FxBool grLfbWriteRegion(FxI32 buffer, FxU32 x, FxU32 y, FxI32 format, FxU32 width, FxU32 height, FxI32 strideBytes,
                        const void* data)
{
    std::uint16_t* target = regionBuffer(buffer);
    FxU32 w = 0, h = 0;
    if (!target || !data || format != GR_LFB_SRC_FMT_565 || strideBytes < 0)
        return FXFALSE;
    if (!clipRegion(x, y, width, height, w, h))
        return FXTRUE;
    const auto* src = static_cast<const std::uint8_t*>(data);
    for (FxU32 r = 0; r < h; ++r)
        std::memcpy(target + (y + r) * kWidth + x, src + std::size_t(r) * std::size_t(strideBytes), 2 * std::size_t(w));
    return FXTRUE;
}

FxBool grLfbReadRegion(FxI32 buffer, FxU32 x, FxU32 y, FxU32 width, FxU32 height, FxU32 strideBytes, void* data)
{
    const std::uint16_t* source = regionBuffer(buffer);
    FxU32 w = 0, h = 0;
    if (!source || !data)
        return FXFALSE;
    if (!clipRegion(x, y, width, height, w, h))
        return FXTRUE;
    auto* dst = static_cast<std::uint8_t*>(data);
    for (FxU32 r = 0; r < h; ++r)
        std::memcpy(dst + std::size_t(r) * strideBytes, source + (y + r) * kWidth + x, 2 * std::size_t(w));
    return FXTRUE;
}

FxU32 grTexTextureMemRequired(FxU32 evenOdd, const GrTexInfo* info)
{
    if (!validInfo(info))
        return 0;
    FxU32 total = 0;
    for (GrLOD_t lod = info->largeLod; lod <= info->smallLod; ++lod)
        if (levelSelected(lod, evenOdd))
            total += levelBytes(lod, info->aspectRatio, info->format);
    return (total + 7) & ~FxU32(7);
}

void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, const GrTexInfo* info)
{
    if (tmu != GR_TMU0 || !validInfo(info) || !info->data)
        return;
    // Every level lies in main memory; only the chosen ones go to the card,
    // one after the other.
    const auto* from = static_cast<const std::uint8_t*>(info->data);
    std::uint64_t to = startAddress;
    for (GrLOD_t lod = info->largeLod; lod <= info->smallLod; ++lod) {
        const std::uint32_t n = levelBytes(lod, info->aspectRatio, info->format);
        if (levelSelected(lod, evenOdd)) {
            if (to < kTexMemBytes)
                std::memcpy(textureMemory + to, from, std::size_t(std::min<std::uint64_t>(n, kTexMemBytes - to)));
            to += n;
        }
        from += n;
    }
}

void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, const GrTexInfo* info)
{
    if (tmu != GR_TMU0 || !validInfo(info))
        return;
    // The largest level held for this even/odd choice is the one sampled.
    GrLOD_t lod = info->largeLod;
    while (lod <= info->smallLod && !levelSelected(lod, evenOdd))
        ++lod;
    if (lod > info->smallLod)
        return;
    const LevelSize size = levelSize(lod, info->aspectRatio);
    Texture& tex = card.state.texture;
    tex.valid = true;
    tex.start = startAddress;
    tex.width = size.width;
    tex.height = size.height;
    tex.bytesPerTexel = texelBytes(info->format);
    tex.scale = 1.0 / double(1 << (lod - info->largeLod));
    tex.decode = decodeTable(info->format);
}

FxBool gu3dfGetInfo(const char* filename, Gu3dfInfo* info)
{
    std::vector<std::uint8_t> bytes;
    Parsed3df parsed;
    if (!info || !readFile(filename, 4 * (kMaxLine + 1), bytes) || !parse3df(bytes, parsed))
        return FXFALSE;
    info->header = parsed.header;
    info->mem_required = parsed.texelBytes;
    return FXTRUE;
}

FxBool gu3dfLoad(const char* filename, Gu3dfInfo* info)
{
    std::vector<std::uint8_t> bytes;
    Parsed3df parsed;
    if (!info || !info->data || !readFile(filename, kMaxFileBytes, bytes) || !parse3df(bytes, parsed))
        return FXFALSE;
    if (bytes.size() - parsed.headerBytes < parsed.tableBytes + parsed.texelBytes)
        return FXFALSE;
    if (info->mem_required < parsed.texelBytes)
        return FXFALSE;

    info->header = parsed.header;
    const std::uint8_t* p = bytes.data() + parsed.headerBytes;
    std::memset(info->table, 0, sizeof info->table);
    if (parsed.tableBytes == 80) {
        for (int i = 0; i < 40; ++i) {
            const std::uint16_t w = bigEndian16(p + 2 * i);
            std::memcpy(info->table + 2 * i, &w, 2);
        }
    } else if (parsed.tableBytes == 1024) {
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t w = bigEndian32(p + 4 * i);
            std::memcpy(info->table + 4 * i, &w, 4);
        }
    }
    p += parsed.tableBytes;

    auto* data = static_cast<std::uint8_t*>(info->data);
    if (texelBytes(parsed.header.format) == 1) {
        std::memcpy(data, p, parsed.texelBytes);
    } else {
        for (std::uint32_t i = 0; i < parsed.texelBytes; i += 2) {
            const std::uint16_t w = bigEndian16(p + i);
            std::memcpy(data + i, &w, 2);
        }
    }
    return FXTRUE;
}

void grAlphaBlendFunction(FxI32 rgbSrc, FxI32 rgbDst, FxI32 alphaSrc, FxI32 alphaDst)
{
    card.state.rgbSrc = rgbSrc;
    card.state.rgbDst = rgbDst;
    card.state.alphaSrc = alphaSrc;
    card.state.alphaDst = alphaDst;
}

void guAlphaSource(FxI32 mode) { card.state.alphaSource = mode; }
void guColorCombineFunction(FxI32 function) { card.state.colourCombine = function; }

void guTexCombineFunction(GrChipID_t tmu, FxI32 function)
{
    if (tmu == GR_TMU0)
        card.state.texCombine = function;
}

void guDrawTriangleWithClip(const GrVertex* a, const GrVertex* b, const GrVertex* c)
{
    if (a && b && c)
        drawTriangle(*a, *b, *c);
}

// ---- the library and the machine services ----

namespace {

template <class F>
void (*entry(F* f))()
{
    return reinterpret_cast<void (*)()>(f);
}

}  // namespace

const PlatGlideSymbol* plat_glideLibrary(const char* name)
{
    static const PlatGlideSymbol table[] = {
        {"grGlideGetVersion", entry(grGlideGetVersion)},
        {"grGlideInit", entry(grGlideInit)},
        {"grSstQueryHardware", entry(grSstQueryHardware)},
        {"grSstSelect", entry(grSstSelect)},
        {"grSstWinOpen", entry(grSstWinOpen)},
        {"grGlideShutdown", entry(grGlideShutdown)},
        {"grTexMinAddress", entry(grTexMinAddress)},
        {"grTexMaxAddress", entry(grTexMaxAddress)},
        {"grTexFilterMode", entry(grTexFilterMode)},
        {"grTexMipMapMode", entry(grTexMipMapMode)},
        {"grDepthBufferMode", entry(grDepthBufferMode)},
        {"grDepthBufferFunction", entry(grDepthBufferFunction)},
        {"grDepthMask", entry(grDepthMask)},
        {"grBufferClear", entry(grBufferClear)},
        {"grBufferSwap", entry(grBufferSwap)},
        {"grSstIdle", entry(grSstIdle)},
        {"grLfbWriteRegion", entry(grLfbWriteRegion)},
        {"grLfbReadRegion", entry(grLfbReadRegion)},
        {"grTexTextureMemRequired", entry(grTexTextureMemRequired)},
        {"grTexDownloadMipMap", entry(grTexDownloadMipMap)},
        {"grTexSource", entry(grTexSource)},
        {"gu3dfGetInfo", entry(gu3dfGetInfo)},
        {"gu3dfLoad", entry(gu3dfLoad)},
        {"grAlphaBlendFunction", entry(grAlphaBlendFunction)},
        {"guAlphaSource", entry(guAlphaSource)},
        {"guColorCombineFunction", entry(guColorCombineFunction)},
        {"guTexCombineFunction", entry(guTexCombineFunction)},
        {"guDrawTriangleWithClip", entry(guDrawTriangleWithClip)},
        {nullptr, nullptr},
    };
    if (name && std::strcmp(name, "glide2x") == 0)
        return table;
    return nullptr;
}

void plat_glideSetFileOpener(std::FILE* (*open)(const char* name, const char* mode)) { fileOpener = open; }

const std::uint16_t* plat_glideFrontBuffer() { return colourBuffers[card.front]; }
const std::uint8_t* plat_glideTextureMemory() { return textureMemory; }

void plat_glideSimulate(bool cardPresent, bool openSucceeds)
{
    card.present = cardPresent;
    card.openSucceeds = openSucceeds;
}

void plat_glideReset()
{
    closeVideo();
    card = Card{};
    clearColour(0, 0);
    clearColour(1, 0);
    std::fill_n(depthBuffer, kPixels, std::uint16_t(0xFFFF));
    std::memset(textureMemory, 0, kTexMemBytes);
}
