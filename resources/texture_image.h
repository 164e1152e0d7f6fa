// texture_image.h: 256 x 256 texture images (PCX, packed GPK) into texture
// slots, and the fog and fade tables of 8-bit textures.
#pragma once
#include <cstdint>
#include <cstdio>

struct RawTexture;

// The fog curve: fog level j (0 near, 255 far) keeps curve[j] of the texel
// colour.
extern const float pyx_fogCurve[256];

// Load an image into the slot's storage: rgb non-zero converts it to RGB555
// texels (tex.texels), 0 keeps the 8-bit indices (tex.texels8) and builds the
// slot's fog table.
void pyx_loadPcxTexture(int rgb, RawTexture& tex, const char* name);
void pyx_loadGpkTexture(int rgb, RawTexture& tex, const char* name);

// Reads a 256-colour PCX file. Empty (nullptr) buffers are allocated here
// (w x h pixel bytes, 768 palette bytes) and handed back; others are filled
// in place (a caller buffer must hold w x h bytes; maxPixels gives its size
// so a larger image cannot overrun it). skipDepth non-zero accepts any depth.
void pyx_loadPCX(const char* name, std::uint8_t** pixels, std::uint8_t** palette, int skipDepth,
                 std::size_t maxPixels = 65536);

// The next run of a PCX file: its value and count. False at end of file.
bool pyx_readPcxRun(FILE* f, std::uint8_t& value, int& count);

// Fog table from the slot's palette and the background colour; fade table
// from the palette (darkened towards black).
void pyx_buildFogTable(RawTexture& tex);
void pyx_buildFadeTable(RawTexture& tex);
