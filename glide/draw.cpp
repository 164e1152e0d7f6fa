// draw.cpp: faces on the card: the blend modes, the device's face and clip
// routines (the software near clip, projection and viewport clip), the
// triangle routines that hand screen triangles to the card, flat and fogged
// faces, wireframe lines as thin triangles, and the routine selection of the
// render-list walk on this device.
#include <cmath>

#include "engine/state.h"
#include "glide/glide.h"
#include "raster/raster.h"
#include "resources/texture_image.h"

namespace {

// Positions go to the card on a sixteenth of a pixel: adding and taking
// away 1.5 x 2^19 in single precision rounds to that grid (to nearest).
inline float snap(float v)
{
    const float t = v + 786432.0f;
    return t - 786432.0f;
}

GrVertex cardVertex(const Vertex& v, float sow, float tow)
{
    GrVertex g{};
    g.x = snap(v.screenX * pyxfx_screenScale);
    g.y = snap(v.screenY * pyxfx_screenScale);
    g.oow = v.oneOverZ;
    g.tmuvtx[0].sow = sow;
    g.tmuvtx[0].tow = tow;
    return g;
}

// What the card was last set to besides the blend mode, so that a frame of
// one kind of face changes nothing face after face: -1 unknown (the next
// face sets it), else 0 or 1.
int fogOn = -1;
int depthForLines = -1;
int chromakeyOn = -1;
// The fog table follows the fog distance and colour; it is made again for
// the first fogged face of each render-list walk.
bool fogTableMade = false;

void setFog(bool on)
{
    if (fogOn == int(on))
        return;
    fogOn = on;
    fx.grFogMode(on ? GR_FOG_WITH_TABLE : GR_FOG_DISABLE);
}

// Masked faces leave out the texels of the chroma key (black) of their
// masked texture.
void setChromakey(bool on)
{
    if (chromakeyOn == int(on))
        return;
    if (chromakeyOn < 0)
        fx.grChromakeyValue(0);
    chromakeyOn = on;
    fx.grChromakeyMode(on ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
}

// Wire lines brighten whatever lies under them, as on the software device,
// which has no depth buffer: they neither test nor write depth.
void setLineDepth(bool lines)
{
    if (depthForLines == int(lines))
        return;
    depthForLines = lines;
    fx.grDepthBufferFunction(lines ? GR_CMP_ALWAYS : GR_CMP_LEQUAL);
    fx.grDepthMask(lines ? FXFALSE : FXTRUE);
}

// A face's own state: its blend mode and colour source, no line depth, fog
// only for the fogged types.
void faceState(int blendMode, bool fog, bool masked = false)
{
    pyxfx_setBlendMode(blendMode);
    setLineDepth(false);
    setFog(fog);
    setChromakey(masked);
}

// The fog table from the fog distance and the background colour: the
// entry for depth w moves a colour as far towards the background as the
// software device's fog table does at fog level w x 255 / fogDistance.
void makeFogTable()
{
    if (fogTableMade)
        return;
    fogTableMade = true;
    GrFog_t table[GR_FOG_TABLE_SIZE];
    for (int i = 0; i < GR_FOG_TABLE_SIZE; ++i) {
        const float level = fx.guFogTableIndexToW(i) * E.fogScale;
        const int j = level >= 255.0f ? 255 : level > 0.0f ? static_cast<int>(level) : 0;
        const float f = (1.0f - pyx_fogCurve[j]) * 255.0f + 0.5f;
        table[i] = static_cast<GrFog_t>(f >= 255.0f ? 255 : static_cast<int>(f));
    }
    const auto channel = [](float c) { return static_cast<GrColor_t>(c > 255.0f ? 255 : c > 0.0f ? static_cast<int>(c) : 0); };
    fx.grFogColorValue((channel(E.clearRed) << 16) | (channel(E.clearGreen) << 8) | channel(E.clearBlue));
    fx.grFogTable(table);
}

// Flat faces: the card's iterated colour, every vertex the face's colour.
Pixel15 flatColour = 0;

GrVertex flatVertex(const Vertex& v)
{
    GrVertex g = cardVertex(v, 0.0f, 0.0f);
    g.r = static_cast<float>(((flatColour >> 10) & 31) << 3);
    g.g = static_cast<float>(((flatColour >> 5) & 31) << 3);
    g.b = static_cast<float>((flatColour & 31) << 3);
    return g;
}

// Wire lines: the card adds the wire intensity to each channel of every
// pixel a line crosses, each line a band one frame pixel wide.
void lineState()
{
    pyxfx_setBlendMode(1);
    fx.guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    setLineDepth(true);
    setFog(false);
    setChromakey(false);
}

// A convex polygon of n corners (frame pixels) in the wire colour, the
// wire intensity (a 5-bit step) on each channel, as a fan of triangles.
void drawLineFan(const float* x, const float* y, int n)
{
    const int k = E.wireIntensity < 0 ? 0 : E.wireIntensity > 31 ? 31 : E.wireIntensity;
    GrVertex c[6] = {};
    for (int i = 0; i < n && i < 6; ++i) {
        c[i].x = snap(x[i] * pyxfx_screenScale);
        c[i].y = snap(y[i] * pyxfx_screenScale);
        c[i].oow = 1.0f;
        c[i].r = c[i].g = c[i].b = static_cast<float>(k * 8);
    }
    for (int i = 1; i + 1 < n && i + 1 < 6; ++i)
        fx.guDrawTriangleWithClip(&c[0], &c[i], &c[i + 1]);
}

// The band of a line whose centre runs from (ax, ay) to (bx, by), in frame
// pixels: along its longer axis from one end to the other, half a pixel to
// each side across it, drawn as two triangles.
void drawBand(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    if (dx == 0.0f && dy == 0.0f)
        return;
    const bool xMajor = std::fabs(dx) > std::fabs(dy);
    const float ox = xMajor ? 0.0f : 0.5f, oy = xMajor ? 0.5f : 0.0f;
    const float px[4] = {ax - ox, bx - ox, bx + ox, ax + ox};
    const float py[4] = {ay - oy, by - oy, by + oy, ay + oy};
    drawLineFan(px, py, 4);
}

// The pixels a one-pixel square covers on its way from centre (ax, ay) to
// centre (bx, by), in frame pixels: the row-by-row runs of the fogged lines
// cover as many (the segment's width plus its height plus one). Drawn as
// the hexagon the two end squares span, a fan of triangles.
void drawSwept(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    if (dx == 0.0f && dy == 0.0f)
        return;
    // Going round: the square's corners ahead of the motion on one side,
    // the far end's, then the trailing ones back at the start.
    const float sx = dx >= 0.0f ? 0.5f : -0.5f, sy = dy >= 0.0f ? 0.5f : -0.5f;
    const float hx[6] = {ax + sx, bx + sx, bx + sx, bx - sx, ax - sx, ax - sx};
    const float hy[6] = {ay - sy, by - sy, by + sy, by + sy, ay + sy, ay - sy};
    drawLineFan(hx, hy, 6);
}

// A line between the centres of the pixels at the two integer end points.
void drawPixelLine(int x0, int y0, int x1, int y1)
{
    drawBand(static_cast<float>(x0) + 0.5f, static_cast<float>(y0) + 0.5f, static_cast<float>(x1) + 0.5f,
             static_cast<float>(y1) + 0.5f);
}

int truncated(float v) { return v > -2147483520.0f && v < 2147483520.0f ? static_cast<int>(v) : 0; }

}  // namespace

void pyxfx_faceWire(Face* face)
{
    Vertex* p;
    const int n = pyx_wirePolygon(face, p);
    if (n == 0)
        return;
    lineState();
    // Each edge three times: one pixel to the right, in place, one pixel down.
    for (int i = 0; i < n; ++i) {
        const Vertex& a = p[i];
        const Vertex& b = p[i + 1 == n ? 0 : i + 1];
        drawPixelLine(truncated(1.0f + a.screenX), truncated(a.screenY), truncated(1.0f + b.screenX),
                      truncated(b.screenY));
        drawPixelLine(truncated(a.screenX), truncated(a.screenY), truncated(b.screenX), truncated(b.screenY));
        drawPixelLine(truncated(a.screenX), truncated(a.screenY + 1.0f), truncated(b.screenX),
                      truncated(b.screenY + 1.0f));
    }
}

void pyxfx_faceWireFog(Face* face)
{
    Vertex* p;
    const int n = pyx_wireFogPolygon(face, p);
    if (n == 0)
        return;
    lineState();
    // Each edge three times, in place and the wire offset to either side.
    for (int i = 0; i < n; ++i) {
        const Vertex& a = p[i];
        const Vertex& b = p[i + 1 == n ? 0 : i + 1];
        for (const float o : {0.0f, E.wireOffset, -E.wireOffset})
            drawSwept(a.screenX + o + 0.5f, a.screenY + 0.5f, b.screenX + o + 0.5f, b.screenY + 0.5f);
    }
}

void pyxfx_faceTexturedWire(Face* face)
{
    faceState(0, false);
    E.fillRoutine = pyxfx_drawTriangle;
    pyxfx_face(face);
    pyxfx_faceWire(face);
}

void pyxfx_drawTriangleFlat(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const GrVertex a = flatVertex(*v0), b = flatVertex(*v1), c = flatVertex(*v2);
    fx.guDrawTriangleWithClip(&a, &b, &c);
}

void pyxfx_setBlendMode(int mode)
{
    if (mode == 0)
        fx.grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    else
        fx.grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE);
    fx.guAlphaSource(GR_ALPHASOURCE_ITERATED_ALPHA);
    fx.guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
    fx.guTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
}

// Near clip at depth 1, projection and fan, carrying both coordinate pairs.
void pyxfx_face(Face* face) { pyx_faceUVEnv(face); }

// 1/z, u/z and v/z of the three vertices, the viewport clip carrying them
// and the environment coordinates, then the fan into the fill.
void pyxfx_clip(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (E.fillRoutine)
        pyx_clipPerspEnv(v0, v1, v2);
}

void pyxfx_drawTriangle(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const GrVertex a = cardVertex(*v0, v0->uOverZ, v0->vOverZ);
    const GrVertex b = cardVertex(*v1, v1->uOverZ, v1->vOverZ);
    const GrVertex c = cardVertex(*v2, v2->uOverZ, v2->vOverZ);
    fx.guDrawTriangleWithClip(&a, &b, &c);
}

void pyxfx_drawTriangleEnv(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const GrVertex a = cardVertex(*v0, v0->envU * v0->oneOverZ, v0->envV * v0->oneOverZ);
    const GrVertex b = cardVertex(*v1, v1->envU * v1->oneOverZ, v1->envV * v1->oneOverZ);
    const GrVertex c = cardVertex(*v2, v2->envU * v2->oneOverZ, v2->envV * v2->oneOverZ);
    fx.guDrawTriangleWithClip(&a, &b, &c);
}

void pyxfx_drawTriangleDual(Vertex* v0, Vertex* v1, Vertex* v2)
{
    pyxfx_selectTexture(E.currentTextureIndex);
    pyxfx_setBlendMode(0);
    pyxfx_drawTriangle(v0, v1, v2);
    pyxfx_selectTexture(E.secondTextureIndex);
    pyxfx_setBlendMode(1);
    pyxfx_drawTriangleEnv(v0, v1, v2);
}

void pyxfx_selectFace(const Material& material, int renderType)
{
    pyxfx_selectTexture(material.texture1);
    E.faceRoutine = pyxfx_face;
    E.clipRoutine = pyxfx_clip;
    switch (renderType) {
    case 2:
    case 3:
        faceState(0, false);
        E.fillRoutine = pyxfx_drawTriangle;
        break;
    case 4:
        faceState(0, false);
        E.fillRoutine = pyxfx_drawTriangleEnv;
        break;
    case 5:
    case 6:
        faceState(1, false);
        E.fillRoutine = pyxfx_drawTriangle;
        break;
    case 7:
        faceState(1, false);
        E.fillRoutine = pyxfx_drawTriangleEnv;
        break;
    case 8:
    case 9:
        setLineDepth(false);
        setFog(false);
        setChromakey(false);
        E.fillRoutine = pyxfx_drawTriangleDual;
        break;
    case 1:
        faceState(0, false);
        fx.guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
        flatColour = E.flatColor;
        E.fillRoutine = pyxfx_drawTriangleFlat;
        break;
    case 12:
    case 13: {
        // The colour texture with its mask's holes keyed out (without a
        // masked texture, the colour texture whole).
        const int masked = pyxfx_maskedTexture(material.texture1);
        if (masked >= 0)
            pyxfx_selectTexture(masked);
        faceState(0, false, masked >= 0);
        E.fillRoutine = pyxfx_drawTriangle;
        break;
    }
    case 22:
    case 23:
        faceState(0, true);
        makeFogTable();
        E.faceRoutine = pyx_faceFog;
        E.fillRoutine = pyxfx_drawTriangle;
        break;
    case 0:
        E.faceRoutine = pyxfx_faceWire;
        break;
    case 20:
        E.faceRoutine = pyxfx_faceWireFog;
        break;
    case 50:
        E.faceRoutine = pyxfx_faceTexturedWire;
        break;
    default:
        // Other types select no blend mode and no fill: the face is drawn
        // with what the face or halo before it in this frame left in place,
        // and with nothing before it in this frame not at all.
        break;
    }
}

void pyxfx_selectLight(OmniLight* light)
{
    E.clipRoutine = pyxfx_clip;
    E.faceRoutine = pyxfx_face;
    faceState(1, false);
    E.fillRoutine = pyxfx_drawTriangle;
    pyxfx_selectTexture(light->lensMap);
}

void pyxfx_beginFrame()
{
    E.fillRoutine = nullptr;
    fogTableMade = false;
}

void pyxfx_forgetState()
{
    fogOn = -1;
    depthForLines = -1;
    chromakeyOn = -1;
    fogTableMade = false;
}
