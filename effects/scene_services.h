// scene_services.h: the scene and rasterizer services the effect parts call
// (scene loading, the render steps and the render-list walk), declared as the
// scene and rasterizer subsystems define them.
#pragma once
#include "scene/scene.h"

void pyx_setSceneFiles(const char* sceneFile, const char* textureScript);
void pyx_loadScene(SceneState* scene, const char* name);
void pyx_freeScene(SceneState* scene);
void pyx_renderScene();
void pyx_transformObjects();
void pyx_transformCamera();
void pyx_project();
void pyx_drawRenderList();
void pyx_buildFadeTable(RawTexture& tex);
