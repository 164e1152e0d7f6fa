// scenes.cpp: recorded frames of the forged show's heavy 3D scenes (final,
// eye, incubator, access, credits, and the wire-line frames of the credits
// and the fan) drawn by the engine and, as the floor, by a minimal scalar
// rasterizer on the same triangles.
//
// The scenes come from a data set written by pyx-forge: PYX_BENCH_DATA=DIR
// names one; without it the forge writes a fresh one into a temporary
// folder first (half a minute). Each scene is loaded by its part's own init,
// and at steps spread over its animation the frame is transformed, its
// render list built and sorted, and recorded: the vertex arrays and the
// list (so that the engine's render-list walk can be replayed), and the
// triangles as they reach the fills (fill routine, textures, the three
// clipped vertex records), with the wire outlines as their projected
// polygons.
//
// Per scene:
//   BM_draw/NAME    the engine's render-list walk (face routine, clip, fill)
//                   over the recorded frames; x_minimal is its time over the
//                   minimal rasterizer's on the recorded triangles;
//   BM_fills/NAME   the engine's fill routines alone on the recorded
//                   triangles, over the minimal rasterizer's;
//   BM_frame/NAME   the whole scene step (transform, projection, render list,
//                   sort, drawing) at the recorded steps; ms_frame is one
//                   frame's time, x_reference over a frame memcpy.
// The minimal rasterizer takes plane gradients once per triangle, walks the
// edges in float and hands each span to the engine's own span loops; it
// draws the triangles the engine draws (same winding) but not bit for bit
// the same pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/batch_time.h"
#include "demo/parts.h"
#include "display/display.h"
#include "display/post_effects.h"
#include "effects/credits.h"
#include "effects/image_fx.h"
#include "effects/ventilo.h"
#include "engine/fpu.h"
#include "engine/state.h"
#include "platform/video.h"
#include "raster/persp.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "scene/render_list.h"
#include "scene/scene.h"
#include "scene/transform.h"

namespace {

constexpr int kFrames = 24;  // recorded frames per scene
constexpr int W = 320, H = 240;

using Fill = void (*)(Vertex*, Vertex*, Vertex*);

// One triangle as it reached a fill routine.
struct Triangle {
    Fill fill;
    RawTexture* tex;
    RawTexture* second;
    Pixel15 flat;
    Vertex v[3];
};

// One wire outline: the projected polygon and the line brightness.
struct WirePolygon {
    int n;
    int intensity;
    float x[4], y[4];
};

// Everything of one recorded frame.
struct Frame {
    int step = 0;
    std::vector<std::vector<Vertex>> vertices;  // per mesh
    std::vector<RenderEntry> list;
    std::vector<Triangle> triangles;
    std::vector<WirePolygon> wires;
    // The order in which the engine draws: triangle (index >= 0) or wire
    // polygon (-1 - index).
    std::vector<int> order;
};

struct Recording {
    const char* name;
    SceneState* scene = nullptr;
    bool wire = false;     // override type 0 on every face
    int wireIntensity = 3;
    float fogDistance = 512000.0f;
    std::vector<Frame> frames;
    double triangles = 0, pixels = 0;  // per frame
};

// ---------------------------------------------------------------- recording

Fill recordedFill = nullptr;
Frame* recording = nullptr;

void recordFill(Vertex* a, Vertex* b, Vertex* c)
{
    Triangle t{recordedFill, E.currentTexture, E.secondTexture, E.flatColor, {*a, *b, *c}};
    recording->order.push_back(static_cast<int>(recording->triangles.size()));
    recording->triangles.push_back(t);
}

RawTexture* slot(int i)
{
    if (!S->rawtext || i < 0 || i >= S->nbrmaterial)
        return nullptr;
    return &S->rawtext[i];
}

void recordWire(Face* face)
{
    Vertex* p = nullptr;
    const int n = pyx_wirePolygon(face, p);
    if (n < 3)
        return;
    WirePolygon w{n, E.wireIntensity, {}, {}};
    for (int i = 0; i < n; ++i) {
        w.x[i] = p[i].screenX;
        w.y[i] = p[i].screenY;
    }
    recording->order.push_back(-1 - static_cast<int>(recording->wires.size()));
    recording->wires.push_back(w);
}

// The render-list walk of pyx_drawRenderList with the fills recorded
// instead of drawn.
void recordList(Frame& f)
{
    recording = &f;
    E.fogScale = 255.0f / E.fogDistance;
    for (int i = S->nbrrender - 1; i >= 0; --i) {
        RenderTag* tag = S->bsortBuffer1[i].tag;
        if (tag->kind == 1) {
            auto* light = static_cast<OmniLight*>(tag->owner);
            E.clipRoutine = pyx_clipUV;
            recordedFill = pyx_fillTextureAdd;
            E.fillRoutine = recordFill;
            E.currentTexture = slot(light->lensMap);
            pyx_drawSprite(light);
            continue;
        }
        auto* face = static_cast<Face*>(tag->owner);
        const Material& mat = S->material[face->material];
        int type = mat.renderType;
        if (type != 0) {
            E.currentTexture = slot(mat.texture1);
            E.secondTexture = slot(mat.texture2);
            if (type == 1)
                E.flatColor = static_cast<Pixel15>(mat.flatColor);
        }
        if (E.renderOverride)
            type = E.overrideType;
        if (type == 0) {
            recordWire(face);
            continue;
        }
        if (type == 50) {
            E.clipRoutine = pyx_clipPersp;
            recordedFill = pyx_fillPersp;
            E.fillRoutine = recordFill;
            pyx_faceUV(face);
            recordWire(face);
            continue;
        }
        if (!pyx_selectRoutines(type))
            continue;
        recordedFill = E.fillRoutine;
        E.fillRoutine = recordFill;
        E.faceRoutine(face);
    }
    recording = nullptr;
}

void sceneStep()
{
    pyx_transformObjects();
    pyx_transformCamera();
    pyx_project();
    pyx_buildRenderList();
    pyx_sortRenderList();
}

// The settings a part's run makes before its frames.
void applySettings(const Recording& r)
{
    S = r.scene;
    E.fogDistance = r.fogDistance;
    E.wireIntensity = r.wireIntensity;
    E.renderOverride = r.wire ? 1 : 0;
    E.overrideType = 0;
}

void record(Recording& r)
{
    applySettings(r);
    const int steps = std::max(1, S->nbrframe);
    for (int k = 0; k < kFrames; ++k) {
        Frame f;
        f.step = static_cast<int>(static_cast<long long>(k) * steps / kFrames);
        E.currentFrame = f.step;
        sceneStep();
        for (int m = 0; m < S->nbrmesh; ++m)
            f.vertices.emplace_back(S->mesh[m].vertex, S->mesh[m].vertex + S->mesh[m].nbrvertex);
        f.list.assign(S->bsortBuffer1, S->bsortBuffer1 + S->nbrrender);
        recordList(f);
        r.triangles += static_cast<double>(f.triangles.size()) / kFrames;
        r.frames.push_back(std::move(f));
    }
}

// Puts a recorded frame back into the scene: its vertex arrays and list.
struct Restore {
    std::vector<Vertex*> own;
    RenderEntry* list;
    explicit Restore(SceneState* s) : list(s->bsortBuffer1)
    {
        for (int m = 0; m < s->nbrmesh; ++m)
            own.push_back(s->mesh[m].vertex);
    }
    void use(Frame& f)
    {
        for (int m = 0; m < S->nbrmesh; ++m)
            S->mesh[m].vertex = f.vertices[m].data();
        S->bsortBuffer1 = f.list.data();
        S->nbrrender = static_cast<int>(f.list.size());
    }
    ~Restore()
    {
        for (int m = 0; m < S->nbrmesh; ++m)
            S->mesh[m].vertex = own[m];
        S->bsortBuffer1 = list;
    }
};

// ---------------------------------------------------------------- the floor

// An attribute as a plane over the screen: its value at the first vertex
// and its steps per pixel in x and y.
struct PlaneAttr {
    float a, dx, dy;
};

struct Setup {
    float x0, y0, inv, ex1, ey1, ex2, ey2;
    PlaneAttr plane(float a0, float a1, float a2) const
    {
        const float d1 = a1 - a0, d2 = a2 - a0;
        return {a0, (d1 * ey2 - d2 * ey1) * inv, (d2 * ex1 - d1 * ex2) * inv};
    }
    float at(const PlaneAttr& p, float x, float y) const { return p.a + p.dx * (x - x0) + p.dy * (y - y0); }
};

// A column from a float, kept within the frame.
inline int pixelColumn(float x) { return x <= 0.0f ? 0 : x >= W ? W : static_cast<int>(x); }

// The rows of a triangle, top to bottom, each span from ceil(left x) to
// ceil(right x): span(y, xs, n) for every non-empty one. Draws the winding
// the engine draws, nothing else.
template <class Span>
void walkMinimal(const Vertex& a, const Vertex& b, const Vertex& c, Setup& s, Span&& span)
{
    s.x0 = a.screenX;
    s.y0 = a.screenY;
    s.ex1 = b.screenX - a.screenX;
    s.ey1 = b.screenY - a.screenY;
    s.ex2 = c.screenX - a.screenX;
    s.ey2 = c.screenY - a.screenY;
    const float area = s.ex1 * s.ey2 - s.ex2 * s.ey1;
    if (!(area < 0.0f))
        return;
    s.inv = 1.0f / area;
    const Vertex* v[3] = {&a, &b, &c};
    std::sort(v, v + 3, [](const Vertex* p, const Vertex* q) { return p->screenY < q->screenY; });
    const Vertex &top = *v[0], &mid = *v[1], &bot = *v[2];
    const float longSlope = (bot.screenX - top.screenX) / (bot.screenY - top.screenY);
    const bool midLeft = (mid.screenX - top.screenX) * (bot.screenY - top.screenY) -
                             (bot.screenX - top.screenX) * (mid.screenY - top.screenY) <
                         0.0f;
    int y = static_cast<int>(std::ceil(top.screenY));
    const int yEnd = std::min(static_cast<int>(std::ceil(bot.screenY)), H);
    float xl = top.screenX + (static_cast<float>(y) - top.screenY) * longSlope;
    for (int part = 0; part < 2; ++part) {
        const Vertex& p = part == 0 ? top : mid;
        const Vertex& q = part == 0 ? mid : bot;
        const int yStop = std::min(static_cast<int>(std::ceil(q.screenY)), yEnd);
        if (y >= yStop)
            continue;
        const float slope = (q.screenX - p.screenX) / (q.screenY - p.screenY);
        float xs = p.screenX + (static_cast<float>(y) - p.screenY) * slope;
        for (; y < yStop; ++y) {
            const float l = midLeft ? xs : xl, r = midLeft ? xl : xs;
            const int x0 = pixelColumn(std::ceil(l)), x1 = pixelColumn(std::ceil(r));
            if (x1 > x0 && y >= 0)
                span(y, x0, x1 - x0);
            xs += slope;
            xl += longSlope;
        }
    }
}

inline std::uint32_t fixed16(float f) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(f * 65536.0f)); }

Pixel15* frameRow(int y) { return E.frameBuffer + static_cast<std::ptrdiff_t>(y) * E.xres; }

enum class Kind { Flat, Replace, EnvReplace, Mask, Add, EnvAdd, TexEnvAdd, Persp, PerspAdd, PerspMask, Other };

Kind kindOf(Fill f)
{
    if (f == pyx_fillFlat) return Kind::Flat;
    if (f == pyx_fillTexture) return Kind::Replace;
    if (f == pyx_fillEnv) return Kind::EnvReplace;
    if (f == pyx_fillTextureMask) return Kind::Mask;
    if (f == pyx_fillTextureAdd) return Kind::Add;
    if (f == pyx_fillEnvAdd) return Kind::EnvAdd;
    if (f == pyx_fillTextureEnvAdd) return Kind::TexEnvAdd;
    if (f == pyx_fillPersp) return Kind::Persp;
    if (f == pyx_fillPerspAdd) return Kind::PerspAdd;
    if (f == pyx_fillPerspMask) return Kind::PerspMask;
    return Kind::Other;
}

void minimalPersp(const Triangle& t, Kind kind)
{
    if (!t.tex || !t.tex->texels || (kind == Kind::PerspMask && (!t.second || !t.second->texels)))
        return;
    const Pixel15* tex = t.tex->texels;
    const Pixel15* mask = kind == Kind::PerspMask ? t.second->texels : nullptr;
    Setup s;
    const Vertex &a = t.v[0], &b = t.v[1], &c = t.v[2];
    PlaneAttr pu{}, pv{}, po{};
    raster::PerspGradients g{};
    bool ready = false;
    walkMinimal(a, b, c, s, [&](int y, int xs, int n) {
        if (!ready) {
            pu = s.plane(a.uOverZ, b.uOverZ, c.uOverZ);
            pv = s.plane(a.vOverZ, b.vOverZ, c.vOverZ);
            po = s.plane(a.oneOverZ, b.oneOverZ, c.oneOverZ);
            g = {pu.dx, pv.dx, po.dx, 16.0f * pu.dx, 16.0f * pv.dx, 16.0f * po.dx};
            ready = true;
        }
        const float fx = static_cast<float>(xs), fy = static_cast<float>(y);
        const float uz = s.at(pu, fx, fy), vz = s.at(pv, fx, fy), oz = s.at(po, fx, fy);
        const float k = 65536.0f / oz;
        raster::PerspSpanStart st{xs, n, raster::nearest(uz * k), raster::nearest(vz * k), uz + g.Guz, vz + g.Gvz,
                                  oz + g.Goz};
        Pixel15* d = frameRow(y) + xs;
        if (kind == Kind::PerspMask) {
            raster::perspPieces(st, n, g, [d, tex, mask](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                                         std::uint32_t dv, int len) {
                raster::spanMask(d + i, len, tex, mask, u, du, v, dv);
            });
            return;
        }
        Pixel15* o = kind == Kind::PerspAdd ? raster::lineBuffer : d;
        if (n <= 16) {
            // One piece: its end point 16 pixels on, one more division.
            const float k1 = 65536.0f / st.oz;
            const std::uint32_t u = static_cast<std::uint32_t>(st.u), v = static_cast<std::uint32_t>(st.v);
            const std::uint32_t du = static_cast<std::uint32_t>(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(raster::nearest(st.uz * k1)) - u) >> 4);
            const std::uint32_t dv = static_cast<std::uint32_t>(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(raster::nearest(st.vz * k1)) - v) >> 4);
            raster::spanReplace(o, n, tex, u, du, v, dv);
        } else if (raster::wideSpans) {
            raster::perspSpanWide(o, n, st, g, tex);
        } else {
            raster::perspPieces(st, n, g, [o, tex](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                                   std::uint32_t dv, int len) {
                raster::spanReplace(o + i, len, tex, u, du, v, dv);
            });
        }
        if (kind == Kind::PerspAdd)
            addSaturate(d, raster::lineBuffer, n);
    });
}

void minimalAffine(const Triangle& t, Kind kind)
{
    const bool env = kind == Kind::EnvReplace || kind == Kind::EnvAdd;
    const bool two = kind == Kind::TexEnvAdd || kind == Kind::Mask;
    if (!t.tex || !t.tex->texels || (two && (!t.second || !t.second->texels)))
        return;
    const Pixel15* tex = t.tex->texels;
    const Pixel15* tex2 = two ? t.second->texels : nullptr;
    Setup s;
    const Vertex &a = t.v[0], &b = t.v[1], &c = t.v[2];
    PlaneAttr pu{}, pv{}, pe{}, pf{};
    std::uint32_t du = 0, dv = 0, de = 0, df = 0;
    bool ready = false;
    walkMinimal(a, b, c, s, [&](int y, int xs, int n) {
        if (!ready) {
            pu = env ? s.plane(a.envU, b.envU, c.envU) : s.plane(a.texU, b.texU, c.texU);
            pv = env ? s.plane(a.envV, b.envV, c.envV) : s.plane(a.texV, b.texV, c.texV);
            du = fixed16(pu.dx);
            dv = fixed16(pv.dx);
            if (kind == Kind::TexEnvAdd) {
                pe = s.plane(a.envU, b.envU, c.envU);
                pf = s.plane(a.envV, b.envV, c.envV);
                de = fixed16(pe.dx);
                df = fixed16(pf.dx);
            }
            ready = true;
        }
        const float fx = static_cast<float>(xs), fy = static_cast<float>(y);
        const std::uint32_t u = fixed16(s.at(pu, fx, fy)), v = fixed16(s.at(pv, fx, fy));
        Pixel15* d = frameRow(y) + xs;
        switch (kind) {
        case Kind::Replace:
        case Kind::EnvReplace:
            raster::spanReplace(d, n, tex, u, du, v, dv);
            break;
        case Kind::Mask:
            raster::spanMask(d, n, tex, tex2, u, du, v, dv);
            break;
        case Kind::Add:
        case Kind::EnvAdd:
            raster::spanReplace(raster::lineBuffer, n, tex, u, du, v, dv);
            addSaturate(d, raster::lineBuffer, n);
            break;
        default:
            raster::spanReplace(d, n, tex, u, du, v, dv);
            raster::spanReplace(raster::lineBuffer, n, tex2, fixed16(s.at(pe, fx, fy)), de,
                                fixed16(s.at(pf, fx, fy)), df);
            addSaturate(d, raster::lineBuffer, n);
            break;
        }
    });
}

void minimalFlat(const Triangle& t)
{
    Setup s;
    walkMinimal(t.v[0], t.v[1], t.v[2], s, [&](int y, int xs, int n) {
        if (raster::wide(n))
            raster::spanFillAvx2(frameRow(y) + xs, n, t.flat);
        else
            std::fill_n(frameRow(y) + xs, n, t.flat);
    });
}

void minimalTriangle(Triangle& t)
{
    const Kind kind = kindOf(t.fill);
    switch (kind) {
    case Kind::Flat:
        minimalFlat(t);
        break;
    case Kind::Persp:
    case Kind::PerspAdd:
    case Kind::PerspMask:
        minimalPersp(t, kind);
        break;
    case Kind::Other:
        // Fog fills: the engine's own on both sides.
        E.currentTexture = t.tex;
        E.secondTexture = t.second;
        t.fill(&t.v[0], &t.v[1], &t.v[2]);
        break;
    default:
        minimalAffine(t, kind);
        break;
    }
}

// A plain Bresenham line brightening each pixel, end point excluded, cut to
// the frame first (its parameter range on the segment), the pixels outside
// it on the way skipped one by one.
void minimalLine(int x0, int y0, int x1, int y1, int k)
{
    float t0 = 0.0f, t1 = 1.0f;
    const float fx = static_cast<float>(x0), fy = static_cast<float>(y0);
    const float ddx = static_cast<float>(x1 - x0), ddy = static_cast<float>(y1 - y0);
    const float p[4] = {-ddx, ddx, -ddy, ddy}, q[4] = {fx, W - 1 - fx, fy, H - 1 - fy};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f)
                return;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return;
    if (t0 > 0.0f || t1 < 1.0f) {
        const int nx0 = static_cast<int>(fx + t0 * ddx), ny0 = static_cast<int>(fy + t0 * ddy);
        x1 = static_cast<int>(fx + t1 * ddx);
        y1 = static_cast<int>(fy + t1 * ddy);
        x0 = nx0;
        y0 = ny0;
    }
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int e = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (x0 >= 0 && x0 < W && y0 >= 0 && y0 < H) {
            Pixel15& p = frameRow(y0)[x0];
            const int r = std::min((p >> 10) + k, 31), g = std::min(((p >> 5) & 31) + k, 31),
                      b = std::min((p & 31) + k, 31);
            p = static_cast<Pixel15>((r << 10) | (g << 5) | b);
        }
        const int e2 = 2 * e;
        if (e2 >= dy) {
            e += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            e += dx;
            y0 += sy;
        }
    }
}

// float -> int toward zero, far points kept far but in range.
inline int toInt(float f) { return f < -1.0e8f ? -100000000 : f > 1.0e8f ? 100000000 : static_cast<int>(f); }

void minimalWire(const WirePolygon& w)
{
    for (int i = 0; i < w.n; ++i) {
        const int j = i + 1 == w.n ? 0 : i + 1;
        const int ax = toInt(w.x[i]), ay = toInt(w.y[i]);
        const int bx = toInt(w.x[j]), by = toInt(w.y[j]);
        minimalLine(ax + 1, ay, bx + 1, by, w.intensity);
        minimalLine(ax, ay, bx, by, w.intensity);
        minimalLine(ax, ay + 1, bx, by + 1, w.intensity);
    }
}

void clearFrame() { std::memset(E.frameBuffer, 0, sizeof(Pixel15) * W * H); }

void minimalFrame(Frame& f)
{
    clearFrame();
    for (int i : f.order) {
        if (i >= 0)
            minimalTriangle(f.triangles[i]);
        else
            minimalWire(f.wires[-1 - i]);
    }
}

// The engine's fill routines on the recorded triangles, the wire outlines by
// the engine's line.
void engineFills(Frame& f)
{
    clearFrame();
    for (int i : f.order) {
        if (i >= 0) {
            Triangle& t = f.triangles[i];
            E.currentTexture = t.tex;
            E.secondTexture = t.second;
            E.flatColor = t.flat;
            t.fill(&t.v[0], &t.v[1], &t.v[2]);
        } else {
            const WirePolygon& w = f.wires[-1 - i];
            E.wireIntensity = w.intensity;
            for (int a = 0; a < w.n; ++a) {
                const int b = a + 1 == w.n ? 0 : a + 1;
                pyx_drawWireEdge(w.x[a], w.y[a], w.x[b], w.y[b]);
            }
        }
    }
}

// ---------------------------------------------------------------- set-up

std::vector<Pixel15> frameStore(W * H);

std::string dataSet()
{
    if (const char* d = std::getenv("PYX_BENCH_DATA"))
        return d;
    const std::string forge = PYX_FORGE_BIN;
    if (forge.empty())
        return "";
    char tmpl[] = "/tmp/pyx-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return "";
    std::fprintf(stderr, "writing a data set into %s (set PYX_BENCH_DATA to use one)\n", tmpl);
    const std::string cmd = forge + " " + tmpl + " >/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return "";
    return tmpl;
}

struct Scenes {
    std::string dir;
    std::vector<Recording> recordings;
    std::string whyNot;
    bool temporary = false;

    Scenes()
    {
        dir = dataSet();
        temporary = std::getenv("PYX_BENCH_DATA") == nullptr;
        if (dir.empty() || chdir(dir.c_str()) != 0) {
            whyNot = "no data set (PYX_BENCH_DATA, or pyx-forge in the build)";
            return;
        }
        pyx_resetEngineState();
        plat_setHeadless(true);
        pyx_setFpuSingle();
        pyx_setVideoMode(W, H, 15);
        pyx_initPostEffects();
        InitializeImageEffects();
        E.frameBuffer = frameStore.data();
        E.xres = W;
        E.yres = H;
        E.viewXMin = E.viewYMin = 0.0f;
        E.viewXMax = W;
        E.viewYMax = H;
        pyx_updateCenter();
        E.renderDevice = 0;

        initFinal();
        initOeil();
        initIncub();
        initAcces();
        initCredits();
        initVentilo();
        // The runs' fog distances: the scene's own for the incubator, the
        // credits and the fan, 512000 for the others.
        auto add = [&](const char* name, SceneState* s, float fog, bool wire, int intensity) {
            Recording r;
            r.name = name;
            r.scene = s;
            r.fogDistance = fog;
            r.wire = wire;
            r.wireIntensity = intensity;
            recordings.push_back(std::move(r));
        };
        S = &incubScene;
        const float incubFog = E.fogDistance;
        add("final", &finalScene, 512000.0f, false, 3);
        add("eye", &oeilScene, 512000.0f, false, 3);
        add("incubator", &incubScene, incubFog, false, 3);
        add("access", &accesScene, 512000.0f, false, 3);
        add("credits", &creditsScene, 512000.0f, false, 3);
        add("credits_wire", &creditsScene, 512000.0f, true, 2);
        add("fan_wire", &ventiloScene, 512000.0f, true, 2);
        for (Recording& r : recordings) {
            record(r);
            std::fprintf(stderr, "%-13s %4d steps, %6.0f triangles and %5.0f wire outlines a frame\n", r.name,
                         r.scene->nbrframe, r.triangles, wiresPerFrame(r));
        }
    }
    static double wiresPerFrame(const Recording& r)
    {
        double n = 0;
        for (const Frame& f : r.frames)
            n += static_cast<double>(f.wires.size());
        return n / kFrames;
    }
    ~Scenes()
    {
        if (temporary && !dir.empty())
            std::filesystem::remove_all(dir);
    }
};

Scenes& scenes()
{
    static Scenes s;
    return s;
}

Recording* find(const char* name)
{
    for (Recording& r : scenes().recordings)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

constexpr int batch = 2;

// The recording of scene name with its run's settings applied, or none
// (the benchmark skipped) when there is no data set.
Recording* recordingFor(benchmark::State& state, const char* name)
{
    Recording* r = find(name);
    if (!r) {
        state.SkipWithError(scenes().whyNot.c_str());
        return nullptr;
    }
    applySettings(*r);
    return r;
}

// Runs op over the recorded frames against reference (counter: the ratio)
// and gives one frame's time as ms_frame.
template <class Ref, class Op>
void measureFrames(benchmark::State& state, Ref&& reference, const char* counter, Op op)
{
    const double ns = bench::reportBatchTime(state, reference, counter, batch, op);
    if (ns < 1e30)
        state.counters["ms_frame"] = ns / kFrames / 1e6;
}

void minimalFrames(Recording& r)
{
    for (Frame& f : r.frames)
        minimalFrame(f);
}

void BM_draw(benchmark::State& state, const char* name)
{
    Recording* r = recordingFor(state, name);
    if (!r)
        return;
    Restore restore(S);
    measureFrames(state, [r] { minimalFrames(*r); }, "x_minimal", [&] {
        for (Frame& f : r->frames) {
            restore.use(f);
            clearFrame();
            pyx_drawRenderList();
        }
    });
}

void BM_fills(benchmark::State& state, const char* name)
{
    Recording* r = recordingFor(state, name);
    if (!r)
        return;
    measureFrames(state, [r] { minimalFrames(*r); }, "x_minimal", [r] {
        for (Frame& f : r->frames)
            engineFills(f);
    });
}

void BM_frame(benchmark::State& state, const char* name)
{
    Recording* r = recordingFor(state, name);
    if (!r)
        return;
    bench::FrameCopy& copy = bench::frameCopy();
    auto reference = [&] {
        for (int i = 0; i < kFrames; ++i)
            copy();
    };
    measureFrames(state, reference, "x_reference", [r] {
        for (Frame& f : r->frames) {
            E.currentFrame = f.step;
            clearFrame();
            pyx_renderScene();
        }
    });
}

}  // namespace

#define PYX_SCENE_BENCH(name)                                                   \
    BENCHMARK_CAPTURE(BM_draw, name, #name)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(BM_fills, name, #name)->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(BM_frame, name, #name)->Unit(benchmark::kMillisecond)

PYX_SCENE_BENCH(final);
PYX_SCENE_BENCH(eye);
PYX_SCENE_BENCH(incubator);
PYX_SCENE_BENCH(access);
PYX_SCENE_BENCH(credits);
PYX_SCENE_BENCH(credits_wire);
PYX_SCENE_BENCH(fan_wire);
