// standin_counts.h: how often the parts called the render steps.
#pragma once
#include <string>

#include "scene/scene.h"

struct StandinCounts {
    int renders = 0, transforms = 0, projects = 0, draws = 0;
};
extern StandinCounts standinCounts;

// Writes a small real scene (a triangle, a camera, `frames` steps) and its
// texture script at the given paths (forward slashes).
void writeSmallScene(const std::string& scene3ds, const std::string& script, int frames);
