// Packed pictures: the 15-bit and 8-bit loaders at the sizes the show asks
// for, and the plain raw picture reader with and without its palette.
#include <cstdlib>
#include <vector>

#include "fuzz/support.h"
#include "resources/packed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.gpk", data, size);
    Pixel15* picture15 = nullptr;
    fuzz::guarded([&] { pyx_loadPackedRaw_15bpp(&picture15, name.c_str(), 128000); });
    std::free(picture15);
    unsigned char* palette = nullptr;
    unsigned char* picture = nullptr;
    fuzz::guarded([&] { pyx_loadPackedRaw_8bpp(&palette, &picture, name.c_str(), 65536); });
    std::free(palette);
    std::free(picture);
    static std::vector<unsigned char> pal(768), pix(65536);
    fuzz::guarded([&] { loadRaw(name.c_str(), pal.data(), pix.data(), 65536); });
    fuzz::guarded([&] { loadRaw(name.c_str(), PYX_NO_PALETTE, pix.data(), 1024); });
    return 0;
}
