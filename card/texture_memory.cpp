// texture_memory.cpp: the card's 4 MB of texture memory on unit 0: level
// sizes, texel formats and their colours, and the calls that download a
// texture and make it the one triangles sample.
#include <algorithm>
#include <cstring>
#include <vector>

#include "card/card.h"

namespace pyxcard {

std::uint16_t colourBuffers[2][kPixels];
std::uint16_t depthBuffer[kPixels];
std::uint8_t textureMemory[kTexMemBytes];
Card card;
std::FILE* (*fileOpener)(const char*, const char*) = nullptr;

// ---- texture geometry ----

int texelBytes(GrTextureFormat_t format)
{
    if (format >= GR_TEXFMT_RGB_332 && format <= GR_TEXFMT_P_8)
        return 1;
    if (format >= GR_TEXFMT_ARGB_8332 && format <= GR_TEXFMT_AP_88)
        return 2;
    return 0;
}

// The level's longer side is 256 >> lod; the aspect ratio sets the shorter.
LevelSize levelSize(GrLOD_t lod, GrAspectRatio_t aspect)
{
    const int side = 256 >> lod;
    const int wider = GR_ASPECT_1x1 - aspect;  // log2 of width / height
    if (wider >= 0)
        return {side, std::max(1, side >> wider)};
    return {std::max(1, side >> -wider), side};
}

bool validTexture(GrLOD_t smallLod, GrLOD_t largeLod, GrAspectRatio_t aspect, GrTextureFormat_t format)
{
    return largeLod >= GR_LOD_256 && smallLod <= GR_LOD_1 && smallLod >= largeLod && aspect >= GR_ASPECT_8x1 &&
           aspect <= GR_ASPECT_1x8 && texelBytes(format) > 0;
}

bool validInfo(const GrTexInfo* info)
{
    return info && validTexture(info->smallLod, info->largeLod, info->aspectRatio, info->format);
}

bool levelSelected(GrLOD_t lod, FxU32 evenOdd)
{
    return (evenOdd & (lod % 2 == 0 ? GR_MIPMAPLEVELMASK_EVEN : GR_MIPMAPLEVELMASK_ODD)) != 0;
}

std::uint32_t levelBytes(GrLOD_t lod, GrAspectRatio_t aspect, GrTextureFormat_t format)
{
    const LevelSize s = levelSize(lod, aspect);
    return static_cast<std::uint32_t>(s.width * s.height * texelBytes(format));
}

// ---- texel colours ----

unsigned expand5(unsigned v) { return (v << 3) | (v >> 2); }
unsigned expand6(unsigned v) { return (v << 2) | (v >> 4); }
unsigned expand4(unsigned v) { return v * 17; }
unsigned expand3(unsigned v) { return (v << 5) | (v << 2) | (v >> 1); }
unsigned expand2(unsigned v) { return v * 0x55; }

std::uint32_t fromRgb332(unsigned v) { return rgb(expand3(v >> 5), expand3((v >> 2) & 7), expand2(v & 3)); }
std::uint32_t grey(unsigned v) { return rgb(v, v, v); }

// The card holds no palette and no NCC table: palette indices show as grey
// levels, YIQ texels as the grey of their Y bits.
std::uint32_t texelColour(GrTextureFormat_t format, unsigned v)
{
    switch (format) {
    case GR_TEXFMT_RGB_332:
        return fromRgb332(v);
    case GR_TEXFMT_YIQ_422:
        return grey(expand4(v >> 4));
    case GR_TEXFMT_ALPHA_8:
        return grey(255);
    case GR_TEXFMT_INTENSITY_8:
    case GR_TEXFMT_P_8:
        return grey(v);
    case GR_TEXFMT_ALPHA_INTENSITY_44:
        return grey(expand4(v & 15));
    case GR_TEXFMT_ARGB_8332:
        return fromRgb332(v & 0xFF);
    case GR_TEXFMT_AYIQ_8422:
        return grey(expand4((v >> 4) & 15));
    case GR_TEXFMT_RGB_565:
        return rgb(expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31));
    case GR_TEXFMT_ARGB_1555:
        return rgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
    case GR_TEXFMT_ARGB_4444:
        return rgb(expand4((v >> 8) & 15), expand4((v >> 4) & 15), expand4(v & 15));
    case GR_TEXFMT_ALPHA_INTENSITY_88:
    case GR_TEXFMT_AP_88:
        return grey(v & 0xFF);
    default:
        return 0;
    }
}

// One decoding table a format, made the first time a texture of it is
// sourced: 256 entries for the 8-bit formats, 65536 for the 16-bit ones.
const std::uint32_t* decodeTable(GrTextureFormat_t format)
{
    static std::vector<std::uint32_t> tables[GR_TEXFMT_AP_88 + 1];
    std::vector<std::uint32_t>& t = tables[format];
    if (t.empty()) {
        t.resize(texelBytes(format) == 1 ? 256 : 65536);
        for (std::size_t v = 0; v < t.size(); ++v)
            t[v] = texelColour(format, static_cast<unsigned>(v));
    }
    return t.data();
}


}  // namespace pyxcard

using namespace pyxcard;

FxU32 grTexMinAddress(GrChipID_t) { return 0; }
FxU32 grTexMaxAddress(GrChipID_t tmu) { return tmu == GR_TMU0 ? kTexMemBytes : 0; }

FxU32 grTexTextureMemRequired(FxU32 evenOdd, const GrTexInfo* info)
{
    if (!validInfo(info))
        return 0;
    FxU32 total = 0;
    for (GrLOD_t lod = info->largeLod; lod <= info->smallLod; ++lod)
        if (levelSelected(lod, evenOdd))
            total += levelBytes(lod, info->aspectRatio, info->format);
    return (total + 7) & ~FxU32(7);
}

void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, const GrTexInfo* info)
{
    if (tmu != GR_TMU0 || !validInfo(info) || !info->data)
        return;
    // Every level lies in main memory; only the chosen ones go to the card,
    // one after the other.
    const auto* from = static_cast<const std::uint8_t*>(info->data);
    std::uint64_t to = startAddress;
    for (GrLOD_t lod = info->largeLod; lod <= info->smallLod; ++lod) {
        const std::uint32_t n = levelBytes(lod, info->aspectRatio, info->format);
        if (levelSelected(lod, evenOdd)) {
            if (to < kTexMemBytes)
                std::memcpy(textureMemory + to, from, std::size_t(std::min<std::uint64_t>(n, kTexMemBytes - to)));
            to += n;
        }
        from += n;
    }
}

void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, const GrTexInfo* info)
{
    if (tmu != GR_TMU0 || !validInfo(info))
        return;
    // The largest level held for this even/odd choice is the one sampled.
    GrLOD_t lod = info->largeLod;
    while (lod <= info->smallLod && !levelSelected(lod, evenOdd))
        ++lod;
    if (lod > info->smallLod)
        return;
    const LevelSize size = levelSize(lod, info->aspectRatio);
    Texture& tex = card.state.texture;
    tex.valid = true;
    tex.start = startAddress;
    tex.width = size.width;
    tex.height = size.height;
    tex.bytesPerTexel = texelBytes(info->format);
    tex.scale = 1.0 / double(1 << (lod - info->largeLod));
    tex.decode = decodeTable(info->format);
}

