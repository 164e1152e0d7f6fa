// device.cpp: the 3dfx device's life: its calls bound from the card's
// library, opening the 640 x 480 screen, the device's error exit, clearing
// and presenting frames on the card (or the sequence's back buffer through
// it), and closing it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/post_effects.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"
#include "glide/glide.h"
#include "raster/raster.h"
#include "resources/texture.h"
#include "scene/scntools.h"

PyxfxCalls fx;
float pyxfx_screenScale = 1.0f;

namespace {

const PlatGlideSymbol* (*findLibrary)(const char*) = plat_glideLibrary;
bool loaderStarts = true;
bool bound = false;

// The card's picture as RGB555, for the recorder.
std::vector<Pixel15> shown;

// Entries stay function pointers throughout: a data pointer cannot hold one
// on every machine (WebAssembly keeps functions apart from memory).
void (*lookup(const PlatGlideSymbol* table, const char* name))()
{
    for (const PlatGlideSymbol* s = table; s->name; ++s)
        if (std::strcmp(s->name, name) == 0)
            return s->entry;
    return nullptr;
}

// The loader's errors end the program as its own messages, after the
// engine's clean-up.
[[noreturn]] void loaderError(const char* message) { pyx_fatalScreen(std::string(message) + "\n"); }

void clearOnCard()
{
    pyxfx_beginFrame();
    fx.grBufferClear(0, 0, 0xFFFF);
}

// The sequence's back buffer shown through the card (see
// pyxfx_useBackBuffer), and its 640 x 480 picture on the card.
bool showsBackBuffer = false;
std::vector<std::uint16_t> cardPixels;

// The back buffer into the card's back buffer, each pixel as 2 x 2, green
// widened to six bits by repeating its top bit, so that the way back below
// gives every pixel the card left alone exactly as it was.
void uploadBackBuffer()
{
    cardPixels.resize(640u * 480u);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned p = E.frameBuffer[y * 320 + x];
            const unsigned g = (p >> 5) & 31;
            const auto c = static_cast<std::uint16_t>(((p >> 10) << 11) | (((g << 1) | (g >> 4)) << 5) | (p & 31));
            std::uint16_t* at = &cardPixels[static_cast<std::size_t>(2 * y) * 640 + 2 * x];
            at[0] = at[1] = at[640] = at[641] = c;
        }
    fx.grLfbWriteRegion(GR_BUFFER_BACKBUFFER, 0, 0, GR_LFB_SRC_FMT_565, 640, 480, 1280, cardPixels.data());
}

// A 640 x 480 RGB565 picture as 320 x 240 RGB555, each 2 x 2 block averaged.
void halve(const std::uint16_t* from, Pixel15* to)
{
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint16_t* at = &from[static_cast<std::size_t>(2 * y) * 640 + 2 * x];
            unsigned r = 0, g = 0, b = 0;
            for (const std::uint16_t c : {at[0], at[1], at[640], at[641]}) {
                r += c >> 11;
                g += (c >> 5) & 63;
                b += c & 31;
            }
            r = (r + 2) >> 2;
            g = ((g + 2) >> 2) >> 1;
            b = (b + 2) >> 2;
            to[y * 320 + x] = static_cast<Pixel15>((r << 10) | (g << 5) | b);
        }
}

// The card's back buffer into the back buffer.
void downloadBackBuffer()
{
    cardPixels.resize(640u * 480u);
    fx.grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, 640, 480, 1280, cardPixels.data());
    halve(cardPixels.data(), E.frameBuffer);
}

// The picture on the card's screen at 320 x 240: the sequence's back buffer
// as shown, or the card's own screen halved.
std::vector<Pixel15> shotPicture;
const Pixel15* screenshotPicture()
{
    if (showsBackBuffer && E.frameBuffer)
        return E.frameBuffer;
    const std::uint16_t* front = plat_glideFrontBuffer();
    if (!front)
        return nullptr;
    shotPicture.resize(320u * 240u);
    halve(front, shotPicture.data());
    return shotPicture.data();
}

// Each render-list walk on the card starts from the back buffer's picture
// and ends in it.
void listBegin()
{
    pyxfx_beginFrame();
    if (!showsBackBuffer || !E.frameBuffer)
        return;
    fx.grBufferClear(0, 0, 0xFFFF);
    uploadBackBuffer();
}

void listEnd()
{
    if (showsBackBuffer && E.frameBuffer)
        downloadBackBuffer();
}

const Pixel15* presentOnCard()
{
    if (showsBackBuffer && E.frameBuffer) {
        uploadBackBuffer();
        fx.grBufferSwap(1);
        fx.grSstIdle();
        return E.frameBuffer;
    }
    fx.grBufferSwap(1);
    fx.grSstIdle();
    const std::uint16_t* front = plat_glideFrontBuffer();
    if (!front)
        return nullptr;
    const std::size_t n = 640u * 480u;
    shown.resize(n);
    // 5:6:5 to 5:5:5: the lowest green bit goes.
    for (std::size_t i = 0; i < n; ++i)
        shown[i] = static_cast<Pixel15>(((front[i] >> 1) & 0x7FE0) | (front[i] & 0x001F));
    return shown.data();
}

}  // namespace

void pyxfx_setLoader(const PlatGlideSymbol* (*find)(const char*), bool starts)
{
    findLibrary = find ? find : plat_glideLibrary;
    loaderStarts = starts;
    bound = false;
    fx = PyxfxCalls{};
}

void pyxfx_bind()
{
    if (bound)
        return;
    if (!loaderStarts)
        loaderError("Fatal error: unable to initialize DLL loader.");
    const PlatGlideSymbol* library = findLibrary("glide2x");
    if (!library)
        loaderError("Fatal error: unable to load DLL.");
    PyxfxCalls calls;
#define PYXFX_CALL(name)                                                     \
    {                                                                        \
        void (*entry)() = lookup(library, #name);                            \
        if (!entry)                                                          \
            loaderError("Fatal error: unable to find entry point in DLL."); \
        calls.name = reinterpret_cast<decltype(calls.name)>(entry);          \
    }
#include "glide/glide_calls.inc"
#undef PYXFX_CALL
    fx = calls;
    bound = true;
}

void pyxfx_fatalError(const char* message)
{
    std::string text = ".PYXFX. - Error Handler -\n";
    text += message;
    text += "Engine stopped...\n";
    pyx_fatalScreen(text);
}

void pyxfx_fatalErrorf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string message = pyx_vformat(format, ap);
    va_end(ap);
    pyxfx_fatalError(message.c_str());
}

void pyxfx_open()
{
    pyxfx_bind();
    char version[80] = {};
    fx.grGlideGetVersion(version);
    fx.grGlideInit();
    GrHwConfiguration hw{};
    if (!fx.grSstQueryHardware(&hw))
        pyxfx_fatalError("No 3DFX detected !\n");
    fx.grSstSelect(0);
    if (!fx.grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_70Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2,
                         1))
        pyxfx_fatalError("Unable to open 640x480 70Hz 3dfx screen\n");
    // The .3DF files are found as every other file of the show.
    plat_glideSetFileOpener(pyx_fopen);
    pyxfx_resetTextures();
    E.glideOpen = 1;
    pyx_setGlideShutdown(pyxfx_shutdown);
    pyx_fxTextureScriptReader = pyxfx_readTextureScript;
    pyx_fxSelectFace = pyxfx_selectFace;
    pyx_fxSelectLight = pyxfx_selectLight;
    pyx_fxClearFrame = clearOnCard;
    pyx_fxPresent = presentOnCard;
    pyx_fxScreenshotPicture = screenshotPicture;
    pyx_fxFreeSceneTextures = pyxfx_freeSceneTextures;
    pyx_fxListBegin = listBegin;
    pyx_fxListEnd = listEnd;
    showsBackBuffer = false;
    pyxfx_screenScale = 1.0f;
}

void pyxfx_useBackBuffer()
{
    E.xres = 320;
    E.yres = 240;
    E.bpp = 15;
    E.viewXMin = E.viewYMin = 0.0f;
    E.viewXMax = 320.0f;
    E.viewYMax = 240.0f;
    pyx_updateCenter();
    pyx_allocateBackBuffer(320, 240);
    pyx_initPostEffects();
    showsBackBuffer = true;
    pyxfx_screenScale = 2.0f;
}

void pyxfx_shutdown()
{
    if (E.glideOpen && bound)
        fx.grGlideShutdown();
    E.glideOpen = 0;
}

void pyxfx_initDevice()
{
    pyxfx_open();
    fx.grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    fx.grTexMipMapMode(GR_TMU0, GR_MIPMAP_DISABLE, FXFALSE);
    fx.grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    fx.grDepthBufferFunction(GR_CMP_LEQUAL);
    fx.grDepthMask(FXTRUE);
    pyxfx_forgetState();
    // 640 x 480 on the card, no back buffer.
    E.frameBuffer = nullptr;
    E.xres = 640;
    E.yres = 480;
    E.viewXMin = 0.0f;
    E.viewXMax = 640.0f;
    E.viewYMin = 0.0f;
    E.viewYMax = 480.0f;
    pyx_updateCenter();
    E.fogDistance = 512000.0f;
}
