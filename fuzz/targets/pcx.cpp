// PCX textures: the texture loader into an RGB555 slot and into an 8-bit
// slot with its fog table, and the picture reader that sizes its own buffers.
#include <cstdlib>
#include <vector>

#include "fuzz/support.h"
#include "resources/texture_image.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.pcx", data, size);
    static std::vector<Pixel15> texels(65536);
    static std::vector<std::uint8_t> texels8(65536);
    for (int rgb = 0; rgb < 2; ++rgb) {
        RawTexture tex{};
        tex.texels = texels.data();
        tex.texels8 = texels8.data();
        fuzz::guarded([&] { pyx_loadPcxTexture(rgb, tex, name.c_str()); });
        std::free(tex.fogTable);
    }
    std::uint8_t* pixels = nullptr;
    std::uint8_t* palette = nullptr;
    fuzz::guarded([&] { pyx_loadPCX(name.c_str(), &pixels, &palette, 1); });
    std::free(pixels);
    std::free(palette);
    return 0;
}
