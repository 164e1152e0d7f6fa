// Reading a scene of tens of thousands of faces: pyx_load3ds (with normals
// and track sampling) beside lib3ds reading the same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/state.h"
#include "formats/writer_3ds.h"
#include "scene/load3ds.h"
#include "scene/scene.h"
#include "scene/scntools.h"

#ifdef PYX_HAVE_LIB3DS
#include <lib3ds/file.h>
#endif

namespace {

// 12 wavy grids of 80 x 50 quads (8000 faces each, 96000 in all), each with
// mapping, a material group, and 24 position and rotation keys; a camera
// with its own tracks; 600 frames.
// Removes the scene file when the program ends.
struct TempFile {
    // Empty until sceneFile writes the scene, so a TempFile that never got a path removes nothing.
    std::string path;
    ~TempFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// The scene is built and written only on the first call; later calls return the cached path, so
// every benchmark reads the same file.
const std::string& sceneFile()
{
    static TempFile file;
    std::string& path = file.path;
    if (!path.empty())
        return path;
    w3ds::Scene sc;
    sc.frames = 600;
    sc.addMaterial("a");
    sc.addMaterial("b");
    // Each grid has (W + 1) x (H + 1) = 81 x 51 = 4131 vertices, which leaves every index within
    // std::uint16_t.
    const int W = 80, H = 50;
    for (int g = 0; g < 12; ++g) {
        std::string name = "grid" + std::to_string(g);
        auto& o = sc.addMesh(name);
        for (int y = 0; y <= H; ++y)
            for (int x = 0; x <= W; ++x) {
                o.mesh->vertices.push_back({x * 2.0f + g * 200.0f, y * 2.0f, std::sin(x * 0.3f) * std::cos(y * 0.2f) * 5.0f});
                o.mesh->uv.push_back({x / float(W), y / float(H)});
            }
        w3ds::MaterialGroup grp{g % 2 ? "a" : "b", {}};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // v is the quad's top-left corner; its two triangles span v, v + 1, v + W + 1 and
                // v + W + 2, and the largest index is 49 * 81 + 79 + 82 = 4130.
                auto v = static_cast<std::uint16_t>(y * (W + 1) + x);
                o.mesh->faces.push_back({v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + W + 2)});
                o.mesh->faces.push_back({v, static_cast<std::uint16_t>(v + W + 2), static_cast<std::uint16_t>(v + W + 1)});
                grp.faces.push_back(static_cast<std::uint16_t>(o.mesh->faces.size() - 1));
            }
        o.mesh->groups.push_back(grp);
        auto& n = sc.addNode(w3ds::NODE_OBJECT, name);
        for (int k = 0; k < 24; ++k) {
            w3ds::PositionKey p;
            // Keys every 25 frames, so the last one, k = 23, falls at frame 575, inside the 600
            // frames.
            p.frame = static_cast<std::uint32_t>(k * 25);
            p.flags = k % 3 ? 0 : 0x9;
            p.value = {g * 200.0f + k, std::sin(k * 0.5f) * 50.0f, k * 3.0f};
            n.position.push_back(p);
            w3ds::RotationKey r;
            r.frame = p.frame;
            r.angle = k ? 0.1f : 0.0f;
            r.axis = {0, 0, 1};
            n.rotation.push_back(r);
        }
    }
    sc.addCamera("cam", {0, -500, 100}, {1000, 0, 0});
    sc.addStillNodes();
    // The process id keeps two runs at once from writing the same file.
    path = "/tmp/pyx_bench_load3ds_" + std::to_string(::getpid()) + ".3ds";
    w3ds::save(sc, path);
    return path;
}

void BM_pyx_load3ds(benchmark::State& state)
{
    const std::string& path = sceneFile();
    SceneState scene{};
    for (auto _ : state) {
        // Zeroing before each load gives pyx_load3ds an empty scene every iteration; S has to
        // point at it because the loader fills the scene through S.
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        S = &scene;
        pyx_load3ds(path.c_str(), 1);
        // Reading a value the load wrote keeps the work from being optimized away; this needs at
        // least one mesh with vertices.
        benchmark::DoNotOptimize(scene.mesh[0].vertex[0].nx);
        pyx_freeScene(scene);
    }
    state.counters["faces"] = static_cast<double>(scene.nbrface);
}
BENCHMARK(BM_pyx_load3ds)->Unit(benchmark::kMillisecond);

#ifdef PYX_HAVE_LIB3DS
void BM_lib3ds_file_load(benchmark::State& state)
{
    const std::string& path = sceneFile();
    for (auto _ : state) {
        // Each iteration loads and frees the whole file, matching the load-and-free cycle timed
        // above.
        Lib3dsFile* f = lib3ds_file_load(path.c_str());
        benchmark::DoNotOptimize(f);
        lib3ds_file_free(f);
    }
}
BENCHMARK(BM_lib3ds_file_load)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
