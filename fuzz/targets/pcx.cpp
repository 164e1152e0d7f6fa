// PCX textures: the texture loader into an RGB555 slot and into an 8-bit
// slot with its fog table, and the picture reader that sizes its own buffers.
#include <cstdlib>

#include "fuzz/support.h"
#include "resources/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.pcx", data, size);
    fuzz::loadTextureBothWays(pyx_loadPcxTexture, name);
    std::uint8_t* pixels = nullptr;
    std::uint8_t* palette = nullptr;
    fuzz::guarded([&] { pyx_loadPCX(name.c_str(), &pixels, &palette, 1); });
    std::free(pixels);
    std::free(palette);
    return 0;
}
