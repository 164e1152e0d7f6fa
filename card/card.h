// card.h: the inside of the 3dfx card, drawn in software, shared by its
// parts: the screen (two RGB565 colour buffers and a 16-bit depth buffer,
// screen.cpp), texture memory and its texel formats (texture_memory.cpp),
// the rasterizer (rasterizer.cpp) and the .3DF reader (files_3df.cpp). The
// engine sees none of this: it calls the Glide functions of
// platform/glide2x.h, bound from the card's library (library.cpp).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/glide2x.h"

namespace pyxcard {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;
constexpr std::uint32_t kTexMemBytes = 4u * 1024u * 1024u;
// Vertices further out than this many pixels are refused: their 28.4
// positions and the edge products stay well inside 64 bits.
constexpr double kCoordLimit = 1 << 20;
constexpr int kFogTableSize = GR_FOG_TABLE_SIZE;

extern std::uint16_t colourBuffers[2][kPixels];
extern std::uint16_t depthBuffer[kPixels];
extern std::uint8_t textureMemory[kTexMemBytes];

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
    // Fog: off, or each pixel's colour moved towards fogColour by the fog
    // table's entry for its w (0 keeps the colour, 255 is the fog colour).
    FxI32 fogMode = GR_FOG_DISABLE;
    std::uint32_t fogColour = 0;  // 0x00RRGGBB
    GrFog_t fogTable[kFogTableSize] = {};
    // Chroma key: textured pixels whose nearest texel has this colour
    // (0x00RRGGBB) are not drawn.
    FxI32 chromakeyMode = GR_CHROMAKEY_DISABLE;
    std::uint32_t chromakeyValue = 0;
};

struct Card {
    bool present = true;        // answers grSstQueryHardware
    bool openSucceeds = true;   // grSstWinOpen may succeed
    bool videoOpen = false;     // this card opened the display
    int front = 0;              // which colour buffer is shown
    State state;
};

extern Card card;
extern std::FILE* (*fileOpener)(const char*, const char*);

// Texture memory and texel formats (texture_memory.cpp).
int texelBytes(GrTextureFormat_t format);
struct LevelSize {
    int width, height;
};
LevelSize levelSize(GrLOD_t lod, GrAspectRatio_t aspect);
bool validTexture(GrLOD_t smallLod, GrLOD_t largeLod, GrAspectRatio_t aspect, GrTextureFormat_t format);
bool validInfo(const GrTexInfo* info);
bool levelSelected(GrLOD_t lod, FxU32 evenOdd);
std::uint32_t levelBytes(GrLOD_t lod, GrAspectRatio_t aspect, GrTextureFormat_t format);
// One decoding table a format: texel value -> 0x00RRGGBB.
const std::uint32_t* decodeTable(GrTextureFormat_t format);

// Colours: 0x00RRGGBB from its channels, to RGB565, and two RGB565 colours
// added channel by channel, each stopping at its largest value.
inline std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }
inline std::uint16_t pack565(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
inline std::uint16_t addSaturating(std::uint16_t a, std::uint16_t b)
{
    const unsigned r = std::min(31u, unsigned(a >> 11) + unsigned(b >> 11));
    const unsigned g = std::min(63u, unsigned((a >> 5) & 63) + unsigned((b >> 5) & 63));
    const unsigned bl = std::min(31u, unsigned(a & 31) + unsigned(b & 31));
    return static_cast<std::uint16_t>((r << 11) | (g << 5) | bl);
}

// The rasterizer (rasterizer.cpp): one triangle into the back buffer with
// the current state.
void drawTriangle(const GrVertex& a, const GrVertex& b, const GrVertex& c);

// The screen (screen.cpp).
void clearColour(int buffer, std::uint16_t c);
void closeVideo();

}  // namespace pyxcard
