// XM modules through the player layer: load, loop, gain, a few hundred
// milliseconds of sound, the play position and the song's length.
#include <vector>

#include "fuzz/support.h"
#include "platform/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    std::string error;
    PlatModule* module = plat_moduleLoad(data, size, error);
    if (!module)
        return 0;
    plat_moduleSetLooping(module, true);
    plat_moduleSetGain(module, 1204);
    static std::vector<std::int16_t> out(2 * 4096);
    for (int i = 0; i < 4; ++i)
        plat_moduleRender(module, 4096, out.data());
    plat_moduleStatus(module);
    plat_moduleDuration(module);
    plat_moduleFree(module);
    return 0;
}
