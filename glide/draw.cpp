// draw.cpp: faces on the card: the blend modes, the device's face and clip
// routines (the software near clip, projection and viewport clip), the three
// triangle routines that hand screen triangles to the card, and the routine
// selection of the render-list walk on this device.
#include "engine/state.h"
#include "glide/glide.h"
#include "raster/raster.h"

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

}  // namespace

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
        pyxfx_setBlendMode(0);
        E.fillRoutine = pyxfx_drawTriangle;
        break;
    case 4:
        pyxfx_setBlendMode(0);
        E.fillRoutine = pyxfx_drawTriangleEnv;
        break;
    case 5:
    case 6:
        pyxfx_setBlendMode(1);
        E.fillRoutine = pyxfx_drawTriangle;
        break;
    case 8:
    case 9:
        E.fillRoutine = pyxfx_drawTriangleDual;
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
    pyxfx_setBlendMode(1);
    E.fillRoutine = pyxfx_drawTriangle;
    pyxfx_selectTexture(light->lensMap);
}

void pyxfx_beginFrame() { E.fillRoutine = nullptr; }
