// scene_services.h: the scene and rasterizer services the effect parts call:
// scene loading (scene/scntools.h), the fade table (resources/texture_image.h)
// and the render steps and render-list walk, declared here as the transform
// and rasterizer subsystems define them.
#pragma once
#include "resources/texture_image.h"
#include "scene/scene.h"
#include "scene/scntools.h"

void pyx_renderScene();
void pyx_transformObjects();
void pyx_transformCamera();
void pyx_project();
void pyx_drawRenderList();
