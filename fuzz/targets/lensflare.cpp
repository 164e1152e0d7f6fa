// The lens-flare blocks of a texture script, then a few ticks of the halo
// animation they set up. The scene has as many lights as the script has
// OMNI_LIGHT words (at most 8) and 64 texture slots.
#include <cstdlib>
#include <string_view>

#include "engine/state.h"
#include "fuzz/support.h"
#include "scene/scene.h"
#include "scene/scntools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::write("scene.tex", text);
    pyx_setSceneFiles("scene.3ds", "scene.tex");
    SceneState& s = fuzz::freshScene();
    int lights = 0;
    for (std::size_t at = text.find("OMNI_LIGHT"); at != std::string_view::npos && lights < 8;
         at = text.find("OMNI_LIGHT", at + 1))
        ++lights;
    s.nbromni = lights;
    s.omniLight = static_cast<OmniLight*>(std::calloc(lights + 1, sizeof(OmniLight)));
    s.nbrmaterial = 64;
    bool read = false;
    fuzz::guarded([&] {
        pyx_readAndModifyLensFlares();
        read = true;
    });
    if (read)
        for (int tick = 0; tick < 64; ++tick)
            pyx_animateLensFlares(tick);
    s.nbrmaterial = 0;  // no slots were allocated
    fuzz::releaseScene();
    return 0;
}
