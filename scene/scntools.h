// scntools.h: scene loading and release, the frame-rate key and the
// lens-flare blocks of the texture script.
#pragma once
#include <cstdio>

struct SceneState;

// Copies the 3DS file name and the texture script name into E.sceneName and
// E.textureScript.
void pyx_setSceneFiles(const char* sceneName, const char* textureScript);

// Loads a scene (3DS file, texture script, lens flares, track file) into
// scene and makes it the current scene S.
void pyx_loadScene(SceneState& scene, const char* name);
// Set by the 3dfx layer: gives back the card's textures a scene loaded,
// called as the scene is freed on that device.
extern void (*pyx_fxFreeSceneTextures)(const SceneState* scene);

// Releases every array the load allocated and takes its bytes off memCount.
void pyx_freeScene(SceneState& scene);

// The integer after FRAME_RATE in the named script (1 when it is no number).
int pyx_getFrameRate(const char* name);

// Reads the lens-flare blocks of E.textureScript into S->omniLight.
void pyx_readAndModifyLensFlares();
// The search of the lens-flare reader: like pyx_searchString, with its own
// error screen.
void pyx_lensTools_searchString(FILE* f, const char* key);
// Steps the halo animation of every light of S for the tick counter.
void pyx_animateLensFlares(int counter);
