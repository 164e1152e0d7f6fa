// scene_standins.cpp: counting the render steps the parts call (the real
// steps still run: the test program wraps them at link time), and a small
// real scene for the parts that load one.
#include "effects/standin_counts.h"
#include "formats/writer_3ds.h"
#include "support/test_support.h"

StandinCounts standinCounts;

// The linker's --wrap works on symbol names: these are the mangled names of
// the five render steps, void f().
extern "C" {
void __real__Z15pyx_renderScenev();
void __real__Z20pyx_transformObjectsv();
void __real__Z19pyx_transformCamerav();
void __real__Z11pyx_projectv();
void __real__Z18pyx_drawRenderListv();

void __wrap__Z15pyx_renderScenev()
{
    ++standinCounts.renders;
    __real__Z15pyx_renderScenev();
}
void __wrap__Z20pyx_transformObjectsv()
{
    ++standinCounts.transforms;
    __real__Z20pyx_transformObjectsv();
}
void __wrap__Z19pyx_transformCamerav() { __real__Z19pyx_transformCamerav(); }
void __wrap__Z11pyx_projectv()
{
    ++standinCounts.projects;
    __real__Z11pyx_projectv();
}
void __wrap__Z18pyx_drawRenderListv()
{
    ++standinCounts.draws;
    __real__Z18pyx_drawRenderListv();
}
}

void writeSmallScene(const std::string& scene3ds, const std::string& script, int frames)
{
    w3ds::Scene sc;
    sc.frames = static_cast<std::uint32_t>(frames);
    sc.addMaterial("stone");
    auto& o = sc.addMesh("tri");
    o.mesh->vertices = {{-20, 0, -15}, {20, 0, -15}, {0, 0, 25}};
    o.mesh->faces = {{0, 1, 2}};
    o.mesh->groups.push_back({"stone", {0}});
    sc.addCamera("cam", {0, -80, 0}, {0, 0, 0});
    sc.addStillNodes();
    w3ds::save(sc, scene3ds);
    testsupport::writeFile(script, "VERSION 13 FRAME_RATE 1\nFOG NO COMPRESSION 0 DIRECTORY scenes/\n"
                                   "MATERIAL stone RENDER_TYPE 1 COLOR 240 200 60\n");
}
