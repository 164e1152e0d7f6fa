// glide2x.h: the 3dfx card as the engine sees it: the Glide 2.x calls it
// makes, with their published names, and the .3DF texture file utilities.
// Behind them is our own card, drawn in software (the card/ folder): a
// 640 x 480 RGB565 screen with two colour buffers and a 16-bit W-buffer,
// 4 MB of texture memory on texture unit 0, bilinear filtering, decal
// texturing or iterated colour, fog from a table, lines, and opaque or
// additive blending. The values of the constants are
// this card's; where the engine relies on one it is the documented value.
#pragma once
#include <cstdint>
#include <cstdio>

using FxU32 = std::uint32_t;
using FxI32 = std::int32_t;
using FxBool = int;
inline constexpr FxBool FXFALSE = 0;
inline constexpr FxBool FXTRUE = 1;

using GrChipID_t = FxI32;
using GrLOD_t = FxI32;
using GrAspectRatio_t = FxI32;
using GrTextureFormat_t = FxI32;
using GrTexTable_t = FxU32;
using GrColor_t = FxU32;
using GrAlpha_t = std::uint8_t;

inline constexpr GrChipID_t GR_TMU0 = 0;

inline constexpr FxI32 GR_RESOLUTION_640x480 = 7;
inline constexpr FxI32 GR_REFRESH_70Hz = 1;
inline constexpr FxI32 GR_COLORFORMAT_ARGB = 0;
inline constexpr FxI32 GR_ORIGIN_UPPER_LEFT = 0;

// Levels of detail: the side of a level's longer edge, 256 down to 1.
inline constexpr GrLOD_t GR_LOD_256 = 0;
inline constexpr GrLOD_t GR_LOD_128 = 1;
inline constexpr GrLOD_t GR_LOD_64 = 2;
inline constexpr GrLOD_t GR_LOD_32 = 3;
inline constexpr GrLOD_t GR_LOD_16 = 4;
inline constexpr GrLOD_t GR_LOD_8 = 5;
inline constexpr GrLOD_t GR_LOD_4 = 6;
inline constexpr GrLOD_t GR_LOD_2 = 7;
inline constexpr GrLOD_t GR_LOD_1 = 8;

// Width : height.
inline constexpr GrAspectRatio_t GR_ASPECT_8x1 = 0;
inline constexpr GrAspectRatio_t GR_ASPECT_4x1 = 1;
inline constexpr GrAspectRatio_t GR_ASPECT_2x1 = 2;
inline constexpr GrAspectRatio_t GR_ASPECT_1x1 = 3;
inline constexpr GrAspectRatio_t GR_ASPECT_1x2 = 4;
inline constexpr GrAspectRatio_t GR_ASPECT_1x4 = 5;
inline constexpr GrAspectRatio_t GR_ASPECT_1x8 = 6;

// Texel formats: 0 to 7 are 8 bits a texel, 8 to 14 16 bits.
inline constexpr GrTextureFormat_t GR_TEXFMT_RGB_332 = 0;
inline constexpr GrTextureFormat_t GR_TEXFMT_YIQ_422 = 1;
inline constexpr GrTextureFormat_t GR_TEXFMT_ALPHA_8 = 2;
inline constexpr GrTextureFormat_t GR_TEXFMT_INTENSITY_8 = 3;
inline constexpr GrTextureFormat_t GR_TEXFMT_ALPHA_INTENSITY_44 = 4;
inline constexpr GrTextureFormat_t GR_TEXFMT_P_8 = 5;
inline constexpr GrTextureFormat_t GR_TEXFMT_ARGB_8332 = 8;
inline constexpr GrTextureFormat_t GR_TEXFMT_AYIQ_8422 = 9;
inline constexpr GrTextureFormat_t GR_TEXFMT_RGB_565 = 10;
inline constexpr GrTextureFormat_t GR_TEXFMT_ARGB_1555 = 11;
inline constexpr GrTextureFormat_t GR_TEXFMT_ARGB_4444 = 12;
inline constexpr GrTextureFormat_t GR_TEXFMT_ALPHA_INTENSITY_88 = 13;
inline constexpr GrTextureFormat_t GR_TEXFMT_AP_88 = 14;

inline constexpr GrTexTable_t GR_TEXTABLE_NCC0 = 0;
inline constexpr GrTexTable_t GR_TEXTABLE_NCC1 = 1;
inline constexpr GrTexTable_t GR_TEXTABLE_PALETTE = 2;
inline constexpr GrTexTable_t GR_TEXTABLE_NONE = 0xFFFFFFFFu;

inline constexpr FxU32 GR_MIPMAPLEVELMASK_EVEN = 1;
inline constexpr FxU32 GR_MIPMAPLEVELMASK_ODD = 2;
inline constexpr FxU32 GR_MIPMAPLEVELMASK_BOTH = 3;

inline constexpr FxI32 GR_TEXTUREFILTER_POINT_SAMPLED = 0;
inline constexpr FxI32 GR_TEXTUREFILTER_BILINEAR = 1;
inline constexpr FxI32 GR_MIPMAP_DISABLE = 0;

inline constexpr FxI32 GR_DEPTHBUFFER_DISABLE = 0;
inline constexpr FxI32 GR_DEPTHBUFFER_ZBUFFER = 1;
inline constexpr FxI32 GR_DEPTHBUFFER_WBUFFER = 2;
inline constexpr FxI32 GR_CMP_NEVER = 0;
inline constexpr FxI32 GR_CMP_LESS = 1;
inline constexpr FxI32 GR_CMP_EQUAL = 2;
inline constexpr FxI32 GR_CMP_LEQUAL = 3;
inline constexpr FxI32 GR_CMP_GREATER = 4;
inline constexpr FxI32 GR_CMP_NOTEQUAL = 5;
inline constexpr FxI32 GR_CMP_GEQUAL = 6;
inline constexpr FxI32 GR_CMP_ALWAYS = 7;

inline constexpr FxI32 GR_BLEND_ZERO = 0;
inline constexpr FxI32 GR_BLEND_ONE = 4;

inline constexpr FxI32 GR_ALPHASOURCE_CC_ALPHA = 0;
inline constexpr FxI32 GR_ALPHASOURCE_ITERATED_ALPHA = 1;
inline constexpr FxI32 GR_ALPHASOURCE_TEXTURE_ALPHA = 2;

inline constexpr FxI32 GR_COLORCOMBINE_ZERO = 0;
inline constexpr FxI32 GR_COLORCOMBINE_ITRGB = 2;
inline constexpr FxI32 GR_COLORCOMBINE_DECAL_TEXTURE = 4;

inline constexpr FxI32 GR_TEXTURECOMBINE_ZERO = 0;
inline constexpr FxI32 GR_TEXTURECOMBINE_DECAL = 1;

// Fog: off, or from the table of kFogTableSize entries indexed by w
// (guFogTableIndexToW gives the w where each entry starts; between two
// entries the card interpolates). An entry is how far a pixel's colour
// moves towards the fog colour, 0 (not at all) to 255 (all the way).
using GrFog_t = std::uint8_t;
inline constexpr FxI32 GR_FOG_DISABLE = 0;
inline constexpr FxI32 GR_FOG_WITH_TABLE = 2;
inline constexpr int GR_FOG_TABLE_SIZE = 64;

// Chroma key: textured pixels whose nearest texel has the key colour are
// left undrawn.
inline constexpr FxI32 GR_CHROMAKEY_DISABLE = 0;
inline constexpr FxI32 GR_CHROMAKEY_ENABLE = 1;

// Linear frame buffer access: which buffer, and the one pixel format taken.
inline constexpr FxI32 GR_BUFFER_FRONTBUFFER = 0;
inline constexpr FxI32 GR_BUFFER_BACKBUFFER = 1;
inline constexpr FxI32 GR_LFB_SRC_FMT_565 = 0;

// What grSstQueryHardware reports.
struct GrHwConfiguration {
    int num_sst;        // cards found; 0 when there is none
    int fbRam;          // megabytes of frame buffer memory
    int tmuRam;         // megabytes of texture memory on unit 0
};

// One texture as the card takes it: its levels from largeLod down to
// smallLod, its aspect ratio and texel format, and its texels in main memory
// (every level one after the other, largest first).
struct GrTexInfo {
    GrLOD_t smallLod;
    GrLOD_t largeLod;
    GrAspectRatio_t aspectRatio;
    GrTextureFormat_t format;
    void* data;
};

// Glide 2.x vertex with two texture units. x and y are screen positions,
// oow is 1/w, and each unit's sow and tow are s/w and t/w, with s and t in
// texels of the texture's largest level.
struct GrTmuVertex {
    float sow, tow, oow;
};
struct GrVertex {
    float x, y, z;
    float r, g, b;
    float ooz;
    float a;
    float oow;
    GrTmuVertex tmuvtx[2];
};

// A .3DF texture file: a text header, the palette or NCC table its format
// needs, then every level's texels (see card/files_3df.cpp for the layout).
struct Gu3dfHeader {
    FxU32 width, height;  // of the largest level
    GrLOD_t small_lod, large_lod;
    GrAspectRatio_t aspect_ratio;
    GrTextureFormat_t format;
};
struct Gu3dfInfo {
    Gu3dfHeader header;
    std::uint8_t table[1024];  // palette (256 ARGB words) or NCC table
    void* data;                // the caller's buffer of mem_required bytes
    FxU32 mem_required;        // bytes of texel data, all levels
};

// The calls, as bound from the card's library.
void grGlideGetVersion(char version[80]);
void grGlideInit();
FxBool grSstQueryHardware(GrHwConfiguration* hw);
void grSstSelect(int which);
FxBool grSstWinOpen(FxU32 hwnd, FxI32 resolution, FxI32 refresh, FxI32 colorFormat, FxI32 origin, int colorBuffers,
                    int auxBuffers);
void grGlideShutdown();
FxU32 grTexMinAddress(GrChipID_t tmu);
FxU32 grTexMaxAddress(GrChipID_t tmu);
void grTexFilterMode(GrChipID_t tmu, FxI32 minFilter, FxI32 magFilter);
void grTexMipMapMode(GrChipID_t tmu, FxI32 mode, FxBool lodBlend);
void grDepthBufferMode(FxI32 mode);
void grDepthBufferFunction(FxI32 function);
void grDepthMask(FxBool enable);
void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU32 depth);
void grBufferSwap(int swapInterval);
void grSstIdle();
FxU32 grTexTextureMemRequired(FxU32 evenOdd, const GrTexInfo* info);
void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, const GrTexInfo* info);
void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, const GrTexInfo* info);
FxBool gu3dfGetInfo(const char* filename, Gu3dfInfo* info);
FxBool gu3dfLoad(const char* filename, Gu3dfInfo* info);
void grAlphaBlendFunction(FxI32 rgbSrc, FxI32 rgbDst, FxI32 alphaSrc, FxI32 alphaDst);
void guAlphaSource(FxI32 mode);
void guColorCombineFunction(FxI32 function);
void guTexCombineFunction(GrChipID_t tmu, FxI32 function);
void guDrawTriangleWithClip(const GrVertex* a, const GrVertex* b, const GrVertex* c);
void grFogMode(FxI32 mode);
void grFogColorValue(GrColor_t colour);  // 0x00RRGGBB
void grFogTable(const GrFog_t table[GR_FOG_TABLE_SIZE]);
float guFogTableIndexToW(int i);
void grChromakeyMode(FxI32 mode);
void grChromakeyValue(GrColor_t value);  // 0x00RRGGBB
// Writes a width x height block of RGB565 pixels (rows strideBytes apart)
// into a colour buffer at (x, y), or reads one out; the parts outside the
// screen are left out. Only GR_LFB_SRC_FMT_565 is taken; false otherwise.
FxBool grLfbWriteRegion(FxI32 buffer, FxU32 x, FxU32 y, FxI32 format, FxU32 width, FxU32 height, FxI32 strideBytes,
                        const void* data);
FxBool grLfbReadRegion(FxI32 buffer, FxU32 x, FxU32 y, FxU32 width, FxU32 height, FxU32 strideBytes, void* data);

// The card's library as the loader finds it: its entry points by name.
// plat_glideLibrary gives the table of the library of that name ("glide2x"
// is the only one), or null; the table ends with a null name.
struct PlatGlideSymbol {
    const char* name;
    void (*entry)();
};
const PlatGlideSymbol* plat_glideLibrary(const char* name);

// Machine services of the card, beside the Glide calls.
// How the .3DF utilities open a file (the engine's path resolver); fopen
// until set.
void plat_glideSetFileOpener(std::FILE* (*open)(const char* name, const char* mode));
// The picture on screen (the front buffer after the last swap), 640 x 480
// RGB565 pixels, and the texture memory of unit 0, for what shows the card's
// output (the recorder) and for tests.
const std::uint16_t* plat_glideFrontBuffer();
const std::uint8_t* plat_glideTextureMemory();
// Test support: whether a card answers grSstQueryHardware and whether
// grSstWinOpen succeeds (both true by default), and a card back in the state
// it has at power-on.
void plat_glideSimulate(bool cardPresent, bool openSucceeds);
void plat_glideReset();
