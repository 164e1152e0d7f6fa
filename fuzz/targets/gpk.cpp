// GPK textures: the packed 8-bit picture as an RGB555 slot and as an 8-bit
// slot with its fog table.
#include <cstdlib>
#include <vector>

#include "fuzz/support.h"
#include "resources/texture_image.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.gpk", data, size);
    static std::vector<Pixel15> texels(65536);
    static std::vector<std::uint8_t> texels8(65536);
    for (int rgb = 0; rgb < 2; ++rgb) {
        RawTexture tex{};
        tex.texels = texels.data();
        tex.texels8 = texels8.data();
        fuzz::guarded([&] { pyx_loadGpkTexture(rgb, tex, name.c_str()); });
        std::free(tex.fogTable);
    }
    return 0;
}
