// screen.cpp: the card's screen and state: opening the 640 x 480 display,
// the two colour buffers and the depth buffer, clearing, swapping, reading
// and writing regions, the rendering state the triangle calls read, and the
// machine services beside the Glide calls.
#include <algorithm>
#include <cstring>

#include "card/card.h"
#include "platform/video.h"

namespace pyxcard {

// Fills every pixel of colour buffer 0 or 1 with one packed 565 value; callers pass the buffer
// index directly, not the front or back role.
void clearColour(int buffer, std::uint16_t c) { std::fill_n(colourBuffers[buffer], kPixels, c); }

// The flag is cleared even when the display was never opened, so a second call does not reach the
// platform again.
void closeVideo()
{
    if (card.videoOpen)
        plat_videoClose();
    card.videoOpen = false;
}

}  // namespace pyxcard

using namespace pyxcard;

void grGlideGetVersion(char version[80])
{
    if (!version)
        return;
    // snprintf writes at most 79 characters plus the terminator into the 80-byte buffer.
    std::snprintf(version, 80, "%s", "Glide Version 2.46 (PYX software card)");
}

// Only the rendering state goes back to its defaults; the buffers, the front index and the open
// display keep their values.
void grGlideInit() { card.state = State{}; }

FxBool grSstQueryHardware(GrHwConfiguration* hw)
{
    if (!hw)
        return FXFALSE;
    if (!card.present) {
        hw->num_sst = 0;
        return FXFALSE;
    }
    hw->num_sst = 1;
    hw->fbRam = 2;
    // The texture memory size in whole megabytes: 4 MB of bytes shifted right by 20 gives 4.
    hw->tmuRam = int(kTexMemBytes >> 20);
    return FXTRUE;
}

void grSstSelect(int) {}

// Only 640 x 480 with exactly two colour buffers and one depth buffer is accepted; the window
// handle, refresh, origin and other arguments are ignored.
FxBool grSstWinOpen(FxU32, FxI32 resolution, FxI32, FxI32, FxI32, int colorBuffers, int auxBuffers)
{
    if (!card.present || !card.openSucceeds)
        return FXFALSE;
    if (resolution != GR_RESOLUTION_640x480 || colorBuffers != 2 || auxBuffers != 1)
        return FXFALSE;
    // A second open keeps the existing display but still clears both colour buffers and the depth
    // buffer.
    if (!card.videoOpen) {
        if (!plat_videoOpen(kWidth, kHeight, 16))
            return FXFALSE;
        card.videoOpen = true;
    }
    clearColour(0, 0);
    clearColour(1, 0);
    // 0xFFFF is the largest 16-bit depth, so the first depth test against a cleared pixel sees the
    // farthest value.
    std::fill_n(depthBuffer, kPixels, std::uint16_t(0xFFFF));
    return FXTRUE;
}

void grGlideShutdown() { closeVideo(); }

void grTexFilterMode(GrChipID_t tmu, FxI32 minFilter, FxI32 magFilter)
{
    auto valid = [](FxI32 f) { return f == GR_TEXTUREFILTER_POINT_SAMPLED || f == GR_TEXTUREFILTER_BILINEAR; };
    // Both filters must be valid or neither is stored, so state is never half updated.
    if (tmu != GR_TMU0 || !valid(minFilter) || !valid(magFilter))
        return;
    card.state.minFilter = minFilter;
    card.state.magFilter = magFilter;
}

void grTexMipMapMode(GrChipID_t tmu, FxI32 mode, FxBool lodBlend)
{
    if (tmu != GR_TMU0)
        return;
    card.state.mipMapMode = mode;
    card.state.lodBlend = lodBlend;
}

void grDepthBufferMode(FxI32 mode)
{
    // The range test relies on the mode constants running from disable to W-buffer; a value
    // outside them leaves the previous mode.
    if (mode >= GR_DEPTHBUFFER_DISABLE && mode <= GR_DEPTHBUFFER_WBUFFER)
        card.state.depthMode = mode;
}

void grDepthBufferFunction(FxI32 function)
{
    if (function >= GR_CMP_NEVER && function <= GR_CMP_ALWAYS)
        card.state.depthFunction = function;
}

void grDepthMask(FxBool enable) { card.state.depthMask = enable != FXFALSE; }

void grBufferClear(GrColor_t color, GrAlpha_t, FxU32 depth)
{
    // The back buffer is the one not shown: with front 0 this clears buffer 1. The top byte of the
    // colour is dropped before packing, and only the low 16 bits of depth are kept.
    clearColour(1 - card.front, pack565(color & 0xFFFFFF));
    std::fill_n(depthBuffer, kPixels, static_cast<std::uint16_t>(depth & 0xFFFF));
}

void grBufferSwap(int)
{
    // The buffer just drawn becomes the front and is presented; with no display open only the
    // index flips.
    card.front = 1 - card.front;
    if (card.videoOpen)
        plat_videoPresent(colourBuffers[card.front], kWidth, kHeight);
}

void grSstIdle() {}

namespace {

// The colour buffer a region call names (back or front), or null.
std::uint16_t* regionBuffer(FxI32 buffer)
{
    if (buffer == GR_BUFFER_BACKBUFFER)
        return colourBuffers[1 - card.front];
    if (buffer == GR_BUFFER_FRONTBUFFER)
        return colourBuffers[card.front];
    return nullptr;
}

// The rows and columns of a region that lie on the screen.
bool clipRegion(FxU32 x, FxU32 y, FxU32 width, FxU32 height, FxU32& w, FxU32& h)
{
    if (x >= FxU32(kWidth) || y >= FxU32(kHeight))
        return false;
    // A region running off the screen is cut at the edge: x 600 with width 100 gives w 40. A start
    // point off the screen yields false.
    w = std::min<FxU32>(width, FxU32(kWidth) - x);
    h = std::min<FxU32>(height, FxU32(kHeight) - y);
    return true;
}

}  // namespace

FxBool grLfbWriteRegion(FxI32 buffer, FxU32 x, FxU32 y, FxI32 format, FxU32 width, FxU32 height, FxI32 strideBytes,
                        const void* data)
{
    std::uint16_t* target = regionBuffer(buffer);
    FxU32 w = 0, h = 0;
    // Writes need a 565 source and a non-negative stride; a region lying wholly off the screen
    // still counts as success.
    if (!target || !data || format != GR_LFB_SRC_FMT_565 || strideBytes < 0)
        return FXFALSE;
    if (!clipRegion(x, y, width, height, w, h))
        return FXTRUE;
    const auto* src = static_cast<const std::uint8_t*>(data);
    for (FxU32 r = 0; r < h; ++r)
        std::memcpy(target + (y + r) * kWidth + x, src + std::size_t(r) * std::size_t(strideBytes), 2 * std::size_t(w));
    return FXTRUE;
}

FxBool grLfbReadRegion(FxI32 buffer, FxU32 x, FxU32 y, FxU32 width, FxU32 height, FxU32 strideBytes, void* data)
{
    const std::uint16_t* source = regionBuffer(buffer);
    FxU32 w = 0, h = 0;
    // Reads take no format argument and always hand back the buffer's 565 pixels.
    if (!source || !data)
        return FXFALSE;
    if (!clipRegion(x, y, width, height, w, h))
        return FXTRUE;
    auto* dst = static_cast<std::uint8_t*>(data);
    for (FxU32 r = 0; r < h; ++r)
        std::memcpy(dst + std::size_t(r) * strideBytes, source + (y + r) * kWidth + x, 2 * std::size_t(w));
    return FXTRUE;
}

void grAlphaBlendFunction(FxI32 rgbSrc, FxI32 rgbDst, FxI32 alphaSrc, FxI32 alphaDst)
{
    card.state.rgbSrc = rgbSrc;
    card.state.rgbDst = rgbDst;
    card.state.alphaSrc = alphaSrc;
    card.state.alphaDst = alphaDst;
}

void guAlphaSource(FxI32 mode) { card.state.alphaSource = mode; }
void guColorCombineFunction(FxI32 function) { card.state.colourCombine = function; }

void guTexCombineFunction(GrChipID_t tmu, FxI32 function)
{
    if (tmu == GR_TMU0)
        card.state.texCombine = function;
}

void guDrawTriangleWithClip(const GrVertex* a, const GrVertex* b, const GrVertex* c)
{
    // The vertices go straight to drawTriangle when all three pointers are present; otherwise
    // nothing is drawn.
    if (a && b && c)
        drawTriangle(*a, *b, *c);
}

void grFogMode(FxI32 mode)
{
    if (mode == GR_FOG_DISABLE || mode == GR_FOG_WITH_TABLE)
        card.state.fogMode = mode;
}

void grFogColorValue(GrColor_t colour) { card.state.fogColour = colour & 0xFFFFFF; }

void grChromakeyMode(FxI32 mode)
{
    if (mode == GR_CHROMAKEY_DISABLE || mode == GR_CHROMAKEY_ENABLE)
        card.state.chromakeyMode = mode;
}

void grChromakeyValue(GrColor_t value) { card.state.chromakeyValue = value & 0xFFFFFF; }

void grFogTable(const GrFog_t table[])
{
    // Exactly sizeof fogTable bytes are copied, so the caller's table must hold at least that many
    // entries.
    if (table)
        std::memcpy(card.state.fogTable, table, sizeof card.state.fogTable);
}

float guFogTableIndexToW(int i)
{
    // Entry i starts where the W-buffer's 4.12 value has i as its top six
    // bits: exponent i / 4, mantissa (i % 4) / 4.
    return static_cast<float>(1u << (i >> 2)) * (1.0f + static_cast<float>(i & 3) * 0.25f);
}

void plat_glideSetFileOpener(std::FILE* (*open)(const char* name, const char* mode)) { fileOpener = open; }

const std::uint16_t* plat_glideFrontBuffer() { return colourBuffers[card.front]; }
const std::uint8_t* plat_glideTextureMemory() { return textureMemory; }

void plat_glideSimulate(bool cardPresent, bool openSucceeds)
{
    // These flags decide what grSstQueryHardware reports and whether grSstWinOpen can succeed.
    card.present = cardPresent;
    card.openSucceeds = openSucceeds;
}

void plat_glideReset()
{
    // The display is closed before the card is replaced, because Card{} clears videoOpen and the
    // open display would otherwise be left untracked.
    closeVideo();
    card = Card{};
    clearColour(0, 0);
    clearColour(1, 0);
    std::fill_n(depthBuffer, kPixels, std::uint16_t(0xFFFF));
    // Texture memory is zeroed along with the buffers, so no downloaded texels survive a reset.
    std::memset(textureMemory, 0, kTexMemBytes);
}
