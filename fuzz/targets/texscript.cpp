// The texture script of the software device: version, fog, slot counts and
// storage, materials, halo textures and the lights' first halo, then the
// frame-rate key. The scene has as many materials and lights as the script
// has MATERIAL and OMNI_LIGHT words (at most 32 and 8).
#include <cstdlib>
#include <string_view>

#include "engine/state.h"
#include "fuzz/support.h"
#include "resources/texture.h"
#include "scene/scene.h"
#include "scene/scntools.h"

namespace {
int countWord(std::string_view text, std::string_view word, int most)
{
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos && n < most; at = text.find(word, at + 1))
        ++n;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::write("scene.tex", text);
    fuzz::provideTextures(text);
    pyx_setSceneFiles("scene.3ds", "scene.tex");
    E.renderDevice = 0;
    SceneState& s = fuzz::freshScene();
    s.nbrmaterial = countWord(text, "MATERIAL", 32);
    s.nbromni = countWord(text, "OMNI_LIGHT", 8);
    s.material = static_cast<Material*>(std::calloc(s.nbrmaterial + 1, sizeof(Material)));
    s.omniLight = static_cast<OmniLight*>(std::calloc(s.nbromni + 1, sizeof(OmniLight)));
    fuzz::guarded([] { pyx_readTextureScript(); });
    fuzz::guarded([] { pyx_getFrameRate("scene.tex"); });
    fuzz::releaseScene();
    return 0;
}
