// texture.h: the texture script of a scene: fog, texture slots, materials'
// render types and textures, halo textures.
#pragma once
#include <cstdio>

// Reads E.textureScript into the current scene S (software device). On the
// 3dfx device it hands over to pyx_fxTextureScriptReader when one is set.
void pyx_readTextureScript();

// Set by the 3dfx layer to its own reader of the same script.
extern void (*pyx_fxTextureScriptReader)();

// Allocates nbr8 + nbr15 texture slots and the two aligned storage blocks.
void pyx_readTextureScript_allocateRawTextureBuffers(int nbr8, int nbr15);

// Render type of a material under fog: 0 -> 20, 2 -> 22, 3 -> 23 when fog is on.
int pyx_fogRenderType(int renderType, bool fog);

// Stops with the version message when the script's VERSION is not 13.
void pyx_checkScriptVersion(std::FILE* f);
// Reads the fog keys; sets E.fogDistance and the background colour. Returns
// whether fog is on.
bool pyx_readFog(std::FILE* f);

inline constexpr int PYX_SCRIPT_VERSION = 13;
