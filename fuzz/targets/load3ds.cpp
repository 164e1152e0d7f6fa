// The 3DS reader: chunk walk, keyframer tables, normals.
#include "fuzz/support.h"
#include "scene/load3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::freshScene();
    const std::string name = fuzz::write("t.3ds", data, size);
    fuzz::guarded([&] { pyx_load3ds(name.c_str(), 1); });
    fuzz::releaseScene();
    return 0;
}
