// glide.h: the 3dfx device: the card's calls bound from its library at first
// use, opening and closing the device and its error exit, the texture
// manager and the 3dfx texture-script reader, and the triangle routines the
// render-list walk selects on this device.
#pragma once
#include <cstdint>
#include <string>

#include "engine/fatal.h"
#include "platform/glide2x.h"
#include "scene/scene.h"

// The card's calls, once bound (pyxfx_bind); every member is set after a
// successful bind.
struct PyxfxCalls {
#define PYXFX_CALL(name) decltype(&::name) name = nullptr;
#include "glide/glide_calls.inc"
#undef PYXFX_CALL
};
extern PyxfxCalls fx;

// Binds every call from the library "glide2x" the first time it is asked
// for; a failure stops the program with the loader's message.
void pyxfx_bind();

// Opens the card: version, init, hardware query, select, the 640 x 480 70 Hz
// screen, the texture manager reset; then glideOpen = 1. Also hands the
// device's stages to the engine (texture script, face selection, clear and
// present, the fatal path's shutdown).
void pyxfx_open();
// The engine's start-up on this device: the card opened, bilinear filtering,
// no mip-mapping, a W-buffer with less-or-equal and depth writes; the
// 640 x 480 screen as the frame and viewport, and the fog distance.
void pyxfx_initDevice();
// For the show's sequence, whose parts draw into a back buffer: the frame
// becomes a 320 x 240 back buffer with the post-effects built; each
// render-list walk then starts from the back buffer's picture on the card,
// draws the faces there at twice the size and brings the picture back
// (2 x 2 pixels averaged), and each present shows the back buffer through
// the card.
void pyxfx_useBackBuffer();
// Screen positions are multiplied by this on their way to the card: 1, or
// 2 with the sequence's back buffer.
extern float pyxfx_screenScale;

// grGlideShutdown when the device is open; glideOpen = 0.
void pyxfx_shutdown();
// The engine's clean-up, then ".PYXFX. - Error Handler -\n", the message and
// "Engine stopped...\n"; status -1 (255).
[[noreturn]] void pyxfx_fatalError(const char* message);
[[noreturn]] void pyxfx_fatalErrorf(const char* format, ...) PYX_PRINTF_FORMAT(1, 2);

// One texture in the manager: the card's description of it, its table type
// and its palette or NCC table (kept, never downloaded).
struct PyxfxTexture {
    GrTexInfo info;
    GrTexTable_t tableType;
    std::uint8_t table[1024];
};

struct PyxfxTextureManager {
    PyxfxTexture* texture;   // count entries, in loading order
    FxU32* memoryOffset;     // the start address of each in texture memory
    int count;
};
extern PyxfxTextureManager pyxfx_textureManadger;

// Empties the manager: no textures, one address (the start of texture memory).
void pyxfx_resetTextures();
// Loads the .3DF file name into the next entry and downloads it into the
// card after the textures before it.
void pyxfx_loadTexture(const char* name);
// Reads a .3DF file into a description, its table type and table; 1 on
// success, 0 when the file cannot be read.
int tlLoadTexture(const char* filename, GrTexInfo* info, GrTexTable_t* tableType, void* table);
// Gives back the textures the scene loaded: the manager's count drops back
// over every freed scene's textures at its end (texture memory is packed in
// loading order, so a scene freed before one loaded after it waits for it).
void pyxfx_freeSceneTextures(const SceneState* scene);
// The texture made for the card's chroma key from a masked material's
// colour texture index (its texels where the mask is not 0, the key colour
// elsewhere), or -1 when there is none.
int pyxfx_maskedTexture(int index);
// Makes texture index the card's current texture; an index not below the
// count selects nothing.
void pyxfx_selectTexture(int index);
// The texture script of the current scene, read on the 3dfx device.
void pyxfx_readTextureScript();

// Blend modes: 0 opaque, 1 additive.
void pyxfx_setBlendMode(int mode);
// The device's face and clip routines and its three fills.
void pyxfx_face(Face* face);
void pyxfx_clip(Vertex* v0, Vertex* v1, Vertex* v2);
void pyxfx_drawTriangle(Vertex* v0, Vertex* v1, Vertex* v2);
void pyxfx_drawTriangleEnv(Vertex* v0, Vertex* v1, Vertex* v2);
void pyxfx_drawTriangleDual(Vertex* v0, Vertex* v1, Vertex* v2);
// Flat faces in the material's colour (the card's iterated colour).
void pyxfx_drawTriangleFlat(Vertex* v0, Vertex* v1, Vertex* v2);
// Wireframe face routines: each edge of the near-clipped (and for fog
// far-clipped) polygon drawn three times as a band one frame pixel wide that
// adds the wire intensity to what lies under it; type 50 draws its
// perspective-textured face first.
void pyxfx_faceWire(Face* face);
void pyxfx_faceWireFog(Face* face);
void pyxfx_faceTexturedWire(Face* face);
// The selection of the render-list walk on this device, for a face (after
// the render-type override) and for a light halo.
void pyxfx_selectFace(const Material& material, int renderType);
void pyxfx_selectLight(OmniLight* light);
// Start of a frame on the card: nothing is selected until a face or a halo
// selects it, and the fog table is made again for its first fogged face.
void pyxfx_beginFrame();
// The card's state is no longer what the device last set (it was opened
// again): the next face sets fog and depth whatever they were.
void pyxfx_forgetState();

// Test support: the loader's library lookup (plat_glideLibrary by default)
// and whether the loader starts; restores both and unbinds when given
// nullptr and true.
void pyxfx_setLoader(const PlatGlideSymbol* (*find)(const char* name), bool loaderStarts);
