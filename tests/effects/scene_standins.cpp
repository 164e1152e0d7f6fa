// scene_standins.cpp: the scene services the parts call, for the tests of
// this suite until the scene loader, the render steps and the rasterizer are
// linked in (weak: a real definition takes their place). The stand-in scene
// has one mesh of three vertices and one light, whose camera-space positions
// the tests set; the render steps only count their calls.
#include <cstdlib>
#include <cstring>

#include "effects/scene_services.h"
#include "effects/standin_counts.h"
#include "engine/state.h"

StandinCounts standinCounts;

namespace {
Mesh standinMesh[1];
Vertex standinVertex[3];
OmniLight standinLight[1];
}

__attribute__((weak)) void pyx_setSceneFiles(const char* sceneFile, const char* textureScript)
{
    pyx_copyField(E.sceneName, sceneFile);
    pyx_copyField(E.textureScript, textureScript);
}

__attribute__((weak)) void pyx_loadScene(SceneState* scene, const char* name)
{
    std::memset(scene, 0, sizeof *scene);
    S = scene;
    scene->nbrframe = standinCounts.sceneFrames;
    scene->nbrcamera = 1;
    scene->nbrmesh = 1;
    scene->mesh = standinMesh;
    standinMesh[0].nbrvertex = 3;
    standinMesh[0].vertex = standinVertex;
    scene->nbromni = 1;
    scene->omniLight = standinLight;
    E.wireIntensity = 3;
    ++standinCounts.loads;
    standinCounts.lastScene = name;
}

__attribute__((weak)) void pyx_freeScene(SceneState* scene) { std::memset(scene, 0, sizeof *scene); }
__attribute__((weak)) void pyx_renderScene() { ++standinCounts.renders; }
__attribute__((weak)) void pyx_transformObjects() { ++standinCounts.transforms; }
__attribute__((weak)) void pyx_transformCamera() {}
__attribute__((weak)) void pyx_project() { ++standinCounts.projects; }
__attribute__((weak)) void pyx_drawRenderList() { ++standinCounts.draws; }

// The fade table as the texture loader builds it: entry (c, 0) black, entry
// (c, k) the palette colour scaled by (256 - k) / 256.
__attribute__((weak)) void pyx_buildFadeTable(RawTexture& tex)
{
    tex.fogTable = static_cast<Pixel15*>(std::malloc(131072));
    for (int c = 0; c < 256; ++c) {
        const float r = tex.palette[3 * c], g = tex.palette[3 * c + 1], b = tex.palette[3 * c + 2];
        tex.fogTable[c * 256] = 0;
        for (int k = 1; k < 256; ++k) {
            const float f = static_cast<float>(256 - k) * 0.00390625f;
            tex.fogTable[c * 256 + k] = static_cast<Pixel15>(((static_cast<int>(r * f) >> 3) << 10) +
                                                             ((static_cast<int>(g * f) >> 3) << 5) +
                                                             (static_cast<int>(b * f) >> 3));
        }
    }
}

Vertex* standinVertices() { return standinVertex; }
OmniLight* standinLights() { return standinLight; }
