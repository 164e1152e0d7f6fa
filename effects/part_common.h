// part_common.h: the small pieces every effect part's frame loop shares.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "display/frame_loop.h"
#include "display/overlay.h"
#include "display/post_effects.h"
#include "effects/scene_services.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/keyboard.h"
#include "engine/random.h"
#include "engine/state.h"
#include "resources/packed.h"

namespace fx {

inline constexpr int kFramePixels = 320 * 240;

inline bool held(int key) { return keyState[key] != 0; }
inline bool escape() { return held(KEY_ESC); }
inline void overlayIfHeld()
{
    if (held(KEY_BACKSPACE))
        pyx_drawOverlay();
}

// currentFrame from a step as the shared frame loop wraps it on the current
// scene; without a scene the step is left as it is.
inline int wrapStep(int step)
{
    const int n = S ? S->nbrframe : 0;
    if (n <= 0)
        return step;
    if (step < 0)
        return n - 1;
    if (step >= n)
        return 0;
    return step;
}

// A part's scene: file names into the engine state, then the load, which
// makes the record current.
inline void loadPartScene(SceneState& scene, const char* file, const char* textures, const char* track)
{
    pyx_setSceneFiles(file, textures);
    pyx_copyField(E.sectorTrack, track);
    pyx_loadScene(scene, E.sceneName);
}

// Frees what a pointer holds and empties it: an init run a second time
// releases what the first one loaded.
template <typename T>
inline void release(T*& p)
{
    std::free(p);
    p = nullptr;
}
template <typename T, typename... More>
inline void release(T*& p, More*&... more)
{
    release(p);
    release(more...);
}

// A scene record loaded earlier is freed before it is loaded again.
inline void releaseScene(SceneState& scene)
{
    if (scene.object || scene.mesh || scene.camera)
        pyx_freeScene(scene);
    std::memset(&scene, 0, sizeof scene);
}

inline Pixel15* loadPicture(const char* name, int bytes)
{
    Pixel15* p = nullptr;
    pyx_loadPackedRaw_15bpp(&p, name, bytes);
    return p;
}

// The pixels of an 8-bit packed picture, its palette freed at once.
inline unsigned char* loadPixels8(const char* name, int bytes)
{
    unsigned char* palette = nullptr;
    unsigned char* pixels = nullptr;
    pyx_loadPackedRaw_8bpp(&palette, &pixels, name, bytes);
    std::free(palette);
    return pixels;
}

// Reads exactly `bytes` bytes of a raw file into a new buffer; a missing or
// short file is fatal.
inline unsigned char* readRawFile(const char* name, int bytes)
{
    FILE* f = pyx_fopen(name, "rb");
    if (!f)
        pyx_fatalErrorf("fopen failure - %s\n", name);
    auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (!data) {
        std::fclose(f);
        pyx_fatalErrorf("malloc failure - %s\n", name);
    }
    const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(bytes), f);
    std::fclose(f);
    if (got != static_cast<std::size_t>(bytes)) {
        std::free(data);
        pyx_fatalErrorf("file too short - %s\n", name);
    }
    return data;
}

inline void* allocateOrDie(std::size_t bytes, const char* message)
{
    void* p = std::malloc(bytes);
    if (!p)
        pyx_fatalError(message);
    return p;
}

inline void copyPicture(Pixel15* dst, const Pixel15* src, int pixels)
{
    std::memcpy(dst, src, static_cast<std::size_t>(pixels) * sizeof(Pixel15));
}

inline float radians(float degrees) { return degrees * 3.14159265359f * (1.0f / 180.0f); }
inline double radiansD(double degrees) { return degrees * 3.14159265359 * (1.0 / 180.0); }

inline int randMod(int n) { return pyx_rand() % n; }

// A frame of a part passed over (pyx_drawing() false): the poll and the
// present, which steps the clock; nothing is drawn.
inline void passFrame()
{
    pyx_pollMusic();
    pyx_waitRetrace();
    pyx_present();
}

}  // namespace fx
