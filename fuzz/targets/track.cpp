// Track files (visibility tables), plain or gzip. The input's first four
// bytes give the scene's object and step counts (16 bits each, their product
// held to 2^20 flags); the rest is the file.
#include "fuzz/support.h"
#include "scene/scene.h"
#include "scene/track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    if (size < 4)
        return 0;
    int objects = (data[0] | data[1] << 8) % 1024;
    int steps = data[2] | data[3] << 8;
    if (objects > 0 && steps > (1 << 20) / objects)
        steps = (1 << 20) / objects;
    const std::string name = fuzz::write("PRECA.TRK", data + 4, size - 4);
    SceneState& s = fuzz::freshScene();
    s.nbrobj = objects;
    s.nbrframe = steps;
    fuzz::guarded([&] { pyx_loadTrack(name.c_str(), 8 + 4 * objects * steps); });
    fuzz::releaseScene();
    return 0;
}
