// raster.h: the software rasterizer: render-type dispatch, the face and clip
// stages, the fills and the wireframe lines.
#pragma once
#include <cstdint>

#include "engine/types.h"
#include "scene/scene.h"

// Dispatch (dispatch.cpp).
void pyx_drawRenderList();
void pyx_drawFace(Face* face);
void pyx_drawLight(OmniLight* light);
void pyx_drawSprite(OmniLight* light);
// Sets the three routines of a render type; false when the type selects
// nothing (the routines are then left as they were).
bool pyx_selectRoutines(int renderType);

// The 3dfx device's selection, set by its layer when it opens: for a face
// (its material, for the card's current texture, and the render type after
// the override) and for a light halo. On that device the software routines
// are never chosen; with no selection set nothing is drawn there.
extern void (*pyx_fxSelectFace)(const Material& material, int renderType);
extern void (*pyx_fxSelectLight)(OmniLight* light);
// Around each render-list walk on the 3dfx device (set by its layer; none
// when unset).
extern void (*pyx_fxListBegin)();
extern void (*pyx_fxListEnd)();

// Face routines: near clip (and far clip for fog), projection, fan (clip.cpp).
void pyx_faceUV(Face* face);
void pyx_faceEnv(Face* face);
void pyx_faceUVEnv(Face* face);
void pyx_faceFog(Face* face);

// Clip routines: viewport clip and fan into fillRoutine (clip.cpp).
void pyx_clipUV(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_clipEnv(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_clipUVEnv(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_clipPersp(Vertex* v0, Vertex* v1, Vertex* v2);
// The perspective clip carrying the environment coordinates as well (the 3dfx
// device's clip stage, whose fills take either pair).
void pyx_clipPerspEnv(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_clipFog(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_clipFogPersp(Vertex* v0, Vertex* v1, Vertex* v2);

// Fills (fill_flat.cpp, fill_affine.cpp, fill_persp.cpp, fill_fog.cpp).
void pyx_fillFlat(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillTexture(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillEnv(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillTextureMask(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillTextureAdd(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillEnvAdd(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillTextureEnvAdd(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillPersp(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillPerspAdd(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillPerspMask(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillFog(Vertex* v0, Vertex* v1, Vertex* v2);
void pyx_fillFogPersp(Vertex* v0, Vertex* v1, Vertex* v2);

// The near-clipped (and, for fog, far-clipped) polygon of a face carrying the
// position only, projected; returns its vertex count, 0 when nothing is left.
int pyx_wirePolygon(const Face* face, Vertex*& poly);
int pyx_wireFogPolygon(const Face* face, Vertex*& poly);

// Wireframe (line.cpp).
void pyx_faceWire(Face* face);
void pyx_faceWireFog(Face* face);
void pyx_faceTexturedWire(Face* face);
void pyx_drawLineAdd(int x0, int y0, int x1, int y1);
// One edge of a type 0 outline: its three passes with pyx_drawLineAdd.
void pyx_drawWireEdge(float ax, float ay, float bx, float by);
void pyx_drawFogLine(float x0, float y0, float x1, float y1);
void pyx_drawLineRuns(float x0, float y0, float x1, float y1);
// Clip and fill routine of types 0 and 20, never called: stops the program.
void pyx_drawWireTriangle(Vertex* v0, Vertex* v1, Vertex* v2);
