// library.cpp: the card's library as the engine's loader finds it: the
// entry points of "glide2x" by name.
#include <cstring>

#include "card/card.h"

namespace {

// Turns any function pointer into the one pointer type that the table holds; whoever calls an
// entry must first cast it back to that function's own type, because a call through the wrong type
// is undefined behaviour.
template <class F>
void (*entry(F* f))()
{
    return reinterpret_cast<void (*)()>(f);
}

}  // namespace

// Returns the symbol table only for the name "glide2x", and null for any other name or for a null
// name.
const PlatGlideSymbol* plat_glideLibrary(const char* name)
{
    // Static, so it is built once and outlives the call, and the returned pointer stays valid. The
    // last entry, with a null name and a null pointer, marks the end.
    static const PlatGlideSymbol table[] = {
        {"grGlideGetVersion", entry(grGlideGetVersion)},
        {"grGlideInit", entry(grGlideInit)},
        {"grSstQueryHardware", entry(grSstQueryHardware)},
        {"grSstSelect", entry(grSstSelect)},
        {"grSstWinOpen", entry(grSstWinOpen)},
        {"grGlideShutdown", entry(grGlideShutdown)},
        {"grTexMinAddress", entry(grTexMinAddress)},
        {"grTexMaxAddress", entry(grTexMaxAddress)},
        {"grTexFilterMode", entry(grTexFilterMode)},
        {"grTexMipMapMode", entry(grTexMipMapMode)},
        {"grDepthBufferMode", entry(grDepthBufferMode)},
        {"grDepthBufferFunction", entry(grDepthBufferFunction)},
        {"grDepthMask", entry(grDepthMask)},
        {"grBufferClear", entry(grBufferClear)},
        {"grBufferSwap", entry(grBufferSwap)},
        {"grSstIdle", entry(grSstIdle)},
        {"grLfbWriteRegion", entry(grLfbWriteRegion)},
        {"grLfbReadRegion", entry(grLfbReadRegion)},
        {"grTexTextureMemRequired", entry(grTexTextureMemRequired)},
        {"grTexDownloadMipMap", entry(grTexDownloadMipMap)},
        {"grTexSource", entry(grTexSource)},
        {"gu3dfGetInfo", entry(gu3dfGetInfo)},
        {"gu3dfLoad", entry(gu3dfLoad)},
        {"grAlphaBlendFunction", entry(grAlphaBlendFunction)},
        {"guAlphaSource", entry(guAlphaSource)},
        {"guColorCombineFunction", entry(guColorCombineFunction)},
        {"guTexCombineFunction", entry(guTexCombineFunction)},
        {"guDrawTriangleWithClip", entry(guDrawTriangleWithClip)},
        {"grFogMode", entry(grFogMode)},
        {"grFogColorValue", entry(grFogColorValue)},
        {"grFogTable", entry(grFogTable)},
        {"guFogTableIndexToW", entry(guFogTableIndexToW)},
        {"grChromakeyMode", entry(grChromakeyMode)},
        {"grChromakeyValue", entry(grChromakeyValue)},
        {nullptr, nullptr},
    };
    // The null check comes first because strcmp on a null pointer is undefined.
    if (name && std::strcmp(name, "glide2x") == 0)
        return table;
    return nullptr;
}

