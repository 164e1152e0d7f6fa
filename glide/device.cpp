// device.cpp: the 3dfx device's life: its calls bound from the card's
// library, opening the 640 x 480 screen, the device's error exit, clearing
// and presenting frames on the card, and closing it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"
#include "glide/glide.h"
#include "raster/raster.h"
#include "resources/texture.h"

PyxfxCalls fx;

namespace {

const PlatGlideSymbol* (*findLibrary)(const char*) = plat_glideLibrary;
bool loaderStarts = true;
bool bound = false;

// The card's picture as RGB555, for the recorder.
std::vector<Pixel15> shown;

const void* lookup(const PlatGlideSymbol* table, const char* name)
{
    for (const PlatGlideSymbol* s = table; s->name; ++s)
        if (std::strcmp(s->name, name) == 0)
            return reinterpret_cast<const void*>(s->entry);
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

const Pixel15* presentOnCard()
{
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
        const void* entry = lookup(library, #name);                          \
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
    // 640 x 480 on the card, no back buffer.
    E.xres = 640;
    E.yres = 480;
    E.viewXMin = 0.0f;
    E.viewXMax = 640.0f;
    E.viewYMin = 0.0f;
    E.viewYMax = 480.0f;
    pyx_updateCenter();
    E.fogDistance = 512000.0f;
}
