// standin_counts.h: what the stand-in scene services were asked to do.
#pragma once
#include <string>

#include "scene/scene.h"

struct StandinCounts {
    int sceneFrames = 2000;
    int loads = 0, renders = 0, transforms = 0, projects = 0, draws = 0;
    std::string lastScene;
};
extern StandinCounts standinCounts;
Vertex* standinVertices();
OmniLight* standinLights();
