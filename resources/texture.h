// texture.h: the texture script of a scene: fog, texture slots, materials'
// render types and textures, halo textures.
#pragma once
#include <cstdio>
#include <string>

// Reads E.textureScript into the current scene S (software device). On the
// 3dfx device it hands over to pyx_fxTextureScriptReader when one is set.
void pyx_readTextureScript();

// The index the current scene's first texture has among the device's
// textures: 0 on the software device (the scene's own slots); on the 3dfx
// device the card's textures of the scenes loaded before it come first. The
// halo animation adds it to its indices.
extern int pyx_textureIndexBase;

// Set by the 3dfx layer to its own reader of the same script.
extern void (*pyx_fxTextureScriptReader)();

// Allocates nbr8 + nbr15 texture slots and the two aligned storage blocks.
void pyx_readTextureScript_allocateRawTextureBuffers(int nbr8, int nbr15);

// Render type of a material under fog: 0 -> 20, 2 -> 22, 3 -> 23 when fog is on.
int pyx_fogRenderType(int renderType, bool fog);

// The next word of a script as an integer (0 when there is none), a colour
// component held to 0..255, a real, or the word itself ("" at the end).
int pyx_scriptInt(std::FILE* f);
int pyx_scriptComponent(std::FILE* f);
float pyx_scriptReal(std::FILE* f);
std::string pyx_scriptName(std::FILE* f);

// Stops with the version message when the script's VERSION is not 13.
void pyx_checkScriptVersion(std::FILE* f);
// Reads the fog keys; sets E.fogDistance and the background colour. Returns
// whether fog is on.
bool pyx_readFog(std::FILE* f);

inline constexpr int PYX_SCRIPT_VERSION = 13;

// What the first passes over a script found: fog on, the MATERIAL and
// LENS_TEXTURE entries, and the 8-bit and RGB555 slots they take.
struct TextureScriptLayout {
    bool fog;
    int entries, halos, nbr8, nbr15;
};
// The scene's texture script (E.textureScript) opened for reading; stops
// with the reader's message when it cannot be.
std::FILE* pyx_openTextureScript();
// The passes both devices' readers share: the version check, the fog keys,
// the slot count and the allocation of the scene's slots and their storage.
TextureScriptLayout pyx_readTextureScriptLayout(std::FILE* f);

// A flat material's COLOR (its colour as RGB555, no textures); mat may be
// null for an entry that ties to no material.
struct Material;
void pyx_readFlatColor(std::FILE* f, Material* mat);
// Materials entries .. materials - 1, which the script has no entry for:
// flat grey.
void pyx_flatUnscriptedMaterials(int entries, int materials);

// Whether a render type takes a second texture (8, 9, 12 and 13), and
// whether it is drawn from an 8-bit slot under fog (0, 2 and 3).
inline bool pyx_usesSecondTexture(int t) { return t == 8 || t == 9 || t == 12 || t == 13; }
inline bool pyx_fogIndexed(int t) { return t == 0 || t == 2 || t == 3; }
