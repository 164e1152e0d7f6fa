// The 3DS and track readers on damaged copies of full files: bytes
// overwritten, lengths and counts replaced, the file cut short. Every copy
// must load or stop on the reader's error screen; the sanitizers catch any
// read outside the file or the scene's tables.
#include "scene_fixture.h"

#include <random>

#include "scene/track.h"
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

// Track files of a 6-object, 50-step scene, damaged three ways: the table
// itself before it is compressed (so the damage reaches the counts and the
// flags the reader checks), the compressed bytes, and the table stored
// plain. A copy either loads the very flags of its table or stops with one
// of the reader's messages.
TEST_F(SceneTest, DamagedTracksLoadOrStopCleanly)
{
    constexpr int objects = 6, steps = 50;
    constexpr int size = 8 + 4 * objects * steps;
    std::mt19937 rng(4321);
    std::vector<std::uint8_t> good(size, 0);
    good[0] = objects;
    good[4] = steps;
    for (int i = 0; i < objects * steps; ++i)
        good[8 + 4 * i] = static_cast<std::uint8_t>(rng() % 2);
    const std::string path = dir + "/PRECA.TRK";
    auto compress = [&](const std::vector<std::uint8_t>& table) {
        const std::string packed = testsupport::writeGzipFile(path, std::string(table.begin(), table.end()));
        return std::vector<std::uint8_t>(packed.begin(), packed.end());
    };
    auto load = [&] {
        pyx_freeScene(scene);
        E.memCount = 0;
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        scene.nbrobj = objects;
        scene.nbrframe = steps;
        try {
            pyx_loadTrack(path.c_str(), size);
        } catch (const FatalError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const std::vector<std::uint8_t> goodPacked = compress(good);
    ASSERT_EQ(load(), "");
    ASSERT_EQ(scene.precaLoaded, 1);

    const char* messages[] = {"uncomprLen (", "nbrObj!=S.nbrobj in pyx_loadTrack\n",
                              "nbrFrame!=S.nbrframe in pyx_loadTrack\n", "Data failure\n"};
    const int count = testsupport::mutationCount(300);
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const int how = i % 3;  // 0: table, then compressed; 1: compressed bytes; 2: table, plain
        std::vector<std::uint8_t> table = good, file = how == 1 ? goodPacked : std::vector<std::uint8_t>();
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            if (how == 1)
                testsupport::damage(file, rng, 18);
            else
                testsupport::damage(table, rng, 8);
        }
        if (how == 0)
            file = compress(table);
        else if (how == 2)
            file = table;
        testsupport::writeFile(path, std::string(file.begin(), file.end()));
        const std::string error = load();
        if (!error.empty()) {
            ++stopped;
            EXPECT_EQ(scene.precaLoaded, 0);
            bool known = false;
            for (const char* m : messages)
                known = known || error.rfind(std::string(".PYX. - Error Handler -\n") + m, 0) == 0;
            EXPECT_TRUE(known) << error;
            continue;
        }
        ASSERT_EQ(scene.precaLoaded, 1);
        // Every flag is 0 or 1; a table that reached the reader whole is
        // read as it is.
        for (int o = 0; o < objects; ++o)
            for (int f = 0; f < steps; ++f) {
                ASSERT_LE(scene.precaBuffer[o][f], 1u);
                const std::size_t at = 8 + 4 * static_cast<std::size_t>(o * steps + f);
                if (how != 1) {
                    ASSERT_EQ(scene.precaBuffer[o][f], table[at]);
                }
            }
    }
    EXPECT_GT(stopped, count / 10);
    EXPECT_LT(stopped, count);
}

}  // namespace
