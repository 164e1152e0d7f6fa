// part_scene.h: what every 3D part of the show does with its scene: loading
// it from its three files, and taking the step to draw from the clock.
#pragma once

struct SceneState;

// Sets the 3DS file and the texture script, copies the track name ("NONE" or
// a precalculated track) into sectorTrack and loads the scene into the part's
// own record, which becomes the current scene.
void pyx_loadPartScene(SceneState* scene, const char* sceneFile, const char* textureScript,
                       const char* track);

// currentFrame = timerFrame, wrapped into the current scene's steps: a
// negative step becomes the last one, one past the end or more becomes 0.
#if __has_include("demo/frame_loop.h")
#include "demo/frame_loop.h"
#else
void pyx_takeCurrentFrame();
#endif

// The loop test every part makes before each frame.
bool pyx_escapeHeld();
