// scene_standins.cpp: the render steps the parts call, for the tests of this
// suite until the transform and rasterizer subsystems are linked in (weak: a
// real definition takes their place). They only count their calls.
#include "effects/scene_services.h"
#include "effects/standin_counts.h"
#include "formats/writer_3ds.h"
#include "support/test_support.h"

StandinCounts standinCounts;

__attribute__((weak)) void pyx_renderScene() { ++standinCounts.renders; }
__attribute__((weak)) void pyx_transformObjects() { ++standinCounts.transforms; }
__attribute__((weak)) void pyx_transformCamera() {}
__attribute__((weak)) void pyx_project() { ++standinCounts.projects; }
__attribute__((weak)) void pyx_drawRenderList() { ++standinCounts.draws; }


void writeSmallScene(const std::string& scene3ds, const std::string& script, int frames)
{
    w3ds::Scene sc;
    sc.frames = static_cast<std::uint32_t>(frames);
    sc.addMaterial("stone");
    auto& o = sc.addMesh("tri");
    o.mesh->vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    o.mesh->faces = {{0, 1, 2}};
    o.mesh->groups.push_back({"stone", {0}});
    sc.addCamera("cam", {0, -50, 0}, {0, 0, 0});
    sc.addStillNodes();
    w3ds::save(sc, scene3ds);
    testsupport::writeFile(script, "VERSION 13 FRAME_RATE 1\nFOG NO COMPRESSION 0 DIRECTORY scenes/\n"
                                   "MATERIAL stone RENDER_TYPE 1 COLOR 200 100 50\n");
}
