// scene_services.h: the scene and rasterizer services the effect parts call:
// scene loading, the fade table, the render steps and the render-list walk.
#pragma once
#include "raster/raster.h"
#include "resources/texture_image.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/transform.h"
