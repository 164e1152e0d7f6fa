// part_scene.cpp: loading a part's scene and taking its step from the clock.
#include "effects/part_scene.h"

#include "demo/pending.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "scene/scene.h"

// Sets the 3DS file and texture script, then copies the track into E.sectorTrack, and only then
// loads the scene under E.sceneName.
void pyx_loadPartScene(SceneState* scene, const char* sceneFile, const char* textureScript,
                       const char* track)
{
    pyx_setSceneFiles(sceneFile, textureScript);
    pyx_copyField(E.sectorTrack, track);
    pyx_loadScene(*scene, E.sceneName);
}

#if !__has_include("demo/frame_loop.h")
void pyx_takeCurrentFrame()
{
    const int n = S ? S->nbrframe : 0;
    // Wraps once, not by modulo: with n = 100, timerFrame 100 or 250 gives 0, and -1 or -7 gives
    // 99. A missing or empty scene gives 0.
    E.currentFrame = E.timerFrame;
    if (n <= 0)
        E.currentFrame = 0;
    else if (E.currentFrame < 0)
        E.currentFrame = n - 1;
    else if (E.currentFrame >= n)
        E.currentFrame = 0;
}
#endif

bool pyx_escapeHeld() { return keyState[KEY_ESC] != 0; }
