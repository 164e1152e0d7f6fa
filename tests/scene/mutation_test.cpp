// The 3DS reader on damaged copies of a full file: bytes overwritten,
// lengths and counts replaced, the file cut short. Every copy must load or
// stop on the reader's error screen; the sanitizers catch any read outside
// the file or the scene's tables.
#include "scene_fixture.h"

#include <random>

#include "support/mutate.h"

namespace {

using w3ds::Vec3;

w3ds::Scene fullScene()
{
    w3ds::Scene sc;
    sc.frames = 30;
    sc.addMaterial("stone", {90, 80, 70});
    auto& tex = sc.addMaterial("wood", {200, 150, 90});
    tex.textureFile = "WOOD.PCX";
    auto& o = sc.addMesh("box");
    o.mesh->vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 4}, {4, 0, 4}, {4, 4, 4}, {0, 4, 4}};
    o.mesh->faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4}};
    o.mesh->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    o.mesh->groups.push_back({"stone", {0, 1, 2}});
    o.mesh->groups.push_back({"wood", {3, 4, 5}});
    auto& p = sc.addMesh("plane");
    p.mesh->vertices = {{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}};
    p.mesh->faces = {{0, 1, 2}};
    sc.addCamera("cam", {0, -50, 10}, {0, 0, 0});
    auto& l = sc.addLight("lamp", {5, 5, 20});
    l.light->innerRange = 10.0f;
    l.light->outerRange = 40.0f;
    sc.addStillNodes();
    w3ds::Node* n = sc.findNode(w3ds::NODE_OBJECT, "box");
    for (std::uint32_t f = 5; f <= 30; f += 5) {
        w3ds::PositionKey k;
        k.frame = f;
        k.flags = static_cast<std::uint16_t>(f & 31);
        k.value = {static_cast<float>(f), 0, 0};
        n->position.push_back(k);
        w3ds::RotationKey r;
        r.frame = f;
        r.angle = 0.1f * static_cast<float>(f);
        n->rotation.push_back(r);
    }
    return sc;
}

TEST_F(SceneTest, DamagedFilesLoadOrStopCleanly)
{
    const std::vector<std::uint8_t> good = w3ds::serialize(fullScene());
    ASSERT_EQ(loadError(writeBytes(good)), "");
    std::mt19937 rng(1234);
    const int count = testsupport::mutationCount(300);
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        pyx_freeScene(scene);
        E.memCount = 0;
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        std::vector<std::uint8_t> b = good;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
            testsupport::damage(b, rng);
        SCOPED_TRACE(i);
        const std::string error = loadError(writeBytes(b));
        stopped += error.empty() ? 0 : 1;
    }
    // Most damage is caught by the reader; some lands in values it takes as
    // they are (a coordinate, a colour).
    EXPECT_GT(stopped, count / 10);
    EXPECT_LT(stopped, count);
}

}  // namespace
