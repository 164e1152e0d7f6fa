// dispatch.cpp: the render list walk, the render-type table of routine
// triples, and the light halos.
#include "raster/raster.h"

namespace {

// The three routines a software render type installs. The face routine clips and projects a face
// and calls E.clipRoutine, which clips to the viewport and calls E.fillRoutine.
struct Triple {
    FaceRoutine face;
    TriangleRoutine clip;
    TriangleRoutine fill;
};

// Render type -> routines; an empty face routine means the type selects
// nothing. Type 50 sets its face routine only (the face routine sets the rest).
Triple routinesOf(int type)
{
    switch (type) {
    // Wire types use the same triangle drawer as both clip and fill routine.
    case 0: return {pyx_faceWire, pyx_drawWireTriangle, pyx_drawWireTriangle};
    case 1: return {pyx_faceUV, pyx_clipUV, pyx_fillFlat};
    case 2: return {pyx_faceUV, pyx_clipUV, pyx_fillTexture};
    case 3: return {pyx_faceUV, pyx_clipPersp, pyx_fillPersp};
    case 4: return {pyx_faceEnv, pyx_clipEnv, pyx_fillEnv};
    case 5: return {pyx_faceUV, pyx_clipUV, pyx_fillTextureAdd};
    case 6: return {pyx_faceUV, pyx_clipPersp, pyx_fillPerspAdd};
    case 7: return {pyx_faceEnv, pyx_clipEnv, pyx_fillEnvAdd};
    case 8:
    case 9: return {pyx_faceUVEnv, pyx_clipUVEnv, pyx_fillTextureEnvAdd};
    case 12: return {pyx_faceUV, pyx_clipUV, pyx_fillTextureMask};
    case 13: return {pyx_faceUV, pyx_clipPersp, pyx_fillPerspMask};
    case 20: return {pyx_faceWireFog, pyx_drawWireTriangle, pyx_drawWireTriangle};
    case 22: return {pyx_faceFog, pyx_clipFog, pyx_fillFog};
    case 23: return {pyx_faceFog, pyx_clipFogPersp, pyx_fillFogPersp};
    // Null clip and fill tell pyx_selectRoutines to leave E.clipRoutine and E.fillRoutine as they
    // were.
    case 50: return {pyx_faceTexturedWire, nullptr, nullptr};
    default: return {nullptr, nullptr, nullptr};
    }
}

// The slot of S.rawtext at index i, or none when the index names no slot.
RawTexture* slot(int i)
{
    // Fill routines given a null slot draw nothing, since they check the texels before walking.
    if (!S->rawtext || i < 0 || i >= S->nbrmaterial)
        return nullptr;
    return &S->rawtext[i];
}

// The halo's four corners.
Vertex spriteVertex[4];

}  // namespace

// Hooks for render device 1; while unset, faces and halos on that device are skipped.
void (*pyx_fxSelectFace)(const Material& material, int renderType) = nullptr;
void (*pyx_fxSelectLight)(OmniLight* light) = nullptr;

// Types outside the table return false and leave every E routine unchanged.
bool pyx_selectRoutines(int renderType)
{
    const Triple t = routinesOf(renderType);
    if (!t.face)
        return false;
    E.faceRoutine = t.face;
    if (renderType != 50) {
        E.clipRoutine = t.clip;
        E.fillRoutine = t.fill;
    }
    return true;
}

void (*pyx_fxListBegin)() = nullptr;
void (*pyx_fxListEnd)() = nullptr;

void pyx_drawRenderList()
{
    // fogScale maps camera depth onto a fog level of 0 to 255 at the far plane: with fogDistance
    // 1000, camZ 500 gives fog 127.5.
    E.fogScale = 255.0f / E.fogDistance;
    const bool card = E.renderDevice == 1;
    if (card && pyx_fxListBegin)
        pyx_fxListBegin();
    // The list is drawn from its last entry to its first; tags of a kind other than 0 or 1 are
    // skipped.
    for (int i = S->nbrrender - 1; i >= 0; --i) {
        RenderTag* tag = S->bsortBuffer1[i].tag;
        if (tag->kind == 0)
            pyx_drawFace(static_cast<Face*>(tag->owner));
        else if (tag->kind == 1)
            pyx_drawLight(static_cast<OmniLight*>(tag->owner));
    }
    if (card && pyx_fxListEnd)
        pyx_fxListEnd();
}

void pyx_drawFace(Face* face)
{
    // Type 0 leaves the texture fields from the previous face. The override replaces only the
    // type, after the material's textures are chosen, so the override type draws with this
    // material's textures.
    const Material& mat = S->material[face->material];
    E.currentRenderType = mat.renderType;
    if (mat.renderType != 0) {
        E.currentTextureIndex = mat.texture1;
        E.secondTextureIndex = mat.texture2;
        E.currentTexture = slot(mat.texture1);
        E.secondTexture = slot(mat.texture2);
        if (mat.renderType == 1)
            E.flatColor = static_cast<Pixel15>(mat.flatColor);
    }
    if (E.renderOverride)
        E.currentRenderType = E.overrideType;
    if (E.renderDevice == 1) {
        if (!pyx_fxSelectFace)
            return;
        pyx_fxSelectFace(mat, E.currentRenderType);
    } else {
        pyx_selectRoutines(E.currentRenderType);
    }
    // A type outside the table keeps the previous routines; before any face
    // or halo has set them there is nothing to draw with.
    if (E.faceRoutine)
        E.faceRoutine(face);
}

void pyx_drawLight(OmniLight* light)
{
    if (E.renderDevice == 1) {
        if (!pyx_fxSelectLight)
            return;
        pyx_fxSelectLight(light);
        pyx_drawSprite(light);
        return;
    }
    // A halo sets clip and fill directly but not the face routine, so the next face of a table
    // type replaces both.
    E.clipRoutine = pyx_clipUV;
    E.fillRoutine = pyx_fillTextureAdd;
    E.currentTexture = slot(light->lensMap);
    pyx_drawSprite(light);
}

// Lights nearer than 1 are skipped, matching the faces' near plane. The half size is k = radius1 /
// d * focalLength / 2: radius1 100, d 200, focalLength 256 give k = 64, a 128-pixel square at
// scale 1. Texture coordinates run 1 to 254, and the per-depth quotients are filled so the
// perspective clip routines also work. The quad is drawn as triangles (0,1,2) and (0,2,3).
void pyx_drawSprite(OmniLight* light)
{
    const float d = light->camZ;
    if (d < 1.0f)
        return;
    const float k = (light->radius1 / d) * E.focalLength * 0.5f;
    const float hx = k * light->scaleX, hy = k * light->scaleY;
    const float X = light->screenX, Y = light->screenY;
    const float corner[4][4] = {
        {X - hx, Y - hy, 1.0f, 1.0f},
        {X - hx, Y + hy, 1.0f, 254.0f},
        {X + hx, Y + hy, 254.0f, 254.0f},
        {X + hx, Y - hy, 254.0f, 1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        Vertex& v = spriteVertex[i];
        v.screenX = corner[i][0];
        v.screenY = corner[i][1];
        v.texU = corner[i][2];
        v.texV = corner[i][3];
        v.camZ = d;
        v.oneOverZ = 1.0f / d;
        v.uOverZ = v.texU / d;
        v.vOverZ = v.texV / d;
    }
    // Until some face or halo has set a clip routine, nothing can be drawn.
    if (!E.clipRoutine)
        return;
    E.clipRoutine(&spriteVertex[0], &spriteVertex[1], &spriteVertex[2]);
    E.clipRoutine(&spriteVertex[0], &spriteVertex[2], &spriteVertex[3]);
}
