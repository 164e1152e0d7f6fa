// GPK textures: the packed 8-bit picture as an RGB555 slot and as an 8-bit
// slot with its fog table.
#include "fuzz/support.h"
#include "resources/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.gpk", data, size);
    fuzz::loadTextureBothWays(pyx_loadGpkTexture, name);
    return 0;
}
