// A whole scene load: the texture script (text up to the first NUL byte),
// then the 3DS file (the bytes after it). The script's textures are stood in
// by small valid ones, its track file is whatever SECTOR_TRACK names.
#include "engine/state.h"
#include "fuzz/support.h"
#include "scene/scene.h"
#include "scene/scntools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const fuzz::Halves in = fuzz::splitAtNul(data, size);
    fuzz::write("scene.tex", in.first);
    fuzz::write("scene.3ds", in.second);
    fuzz::provideTextures(in.first);
    pyx_setSceneFiles("scene.3ds", "scene.tex");
    pyx_copyField(E.sectorTrack, "NONE");
    E.renderDevice = 0;
    SceneState& scene = fuzz::freshScene();
    fuzz::guarded([&] { pyx_loadScene(scene, "scene.3ds"); });
    fuzz::releaseScene();
    return 0;
}
