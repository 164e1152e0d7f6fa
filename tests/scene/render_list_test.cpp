// The render list: screen and depth tests, facing, two-sided masked faces,
// depth keys, lights, and the stable radix sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/fatal.h"
#include "scene/render_list.h"
#include "scene/transform.h"
#include "support/memory_scene.h"

using testsupport::MemoryScene;
using testsupport::TestFrame;
using testsupport::vtx;

namespace {

class RenderList : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        frame = std::make_unique<TestFrame>(320, 240);
    }
    std::unique_ptr<TestFrame> frame;
    // Camera at the origin looking along +z: world = camera space.
    void frameStep()
    {
        pyx_transformObjects();
        pyx_transformCamera();
        pyx_project();
        pyx_buildRenderList();
    }
};

TEST_F(RenderList, DepthKeys)
{
    EXPECT_EQ(pyx_faceKey(100.9f, 100.9f, 100.9f), 65535u + 100u);
    EXPECT_EQ(pyx_faceKey(1.9f, 2.9f, 0.5f), 65536u);
    EXPECT_EQ(pyx_faceKey(-3.0f, -3.0f, -3.0f), 65535u - 3u);
}

// A face facing the viewer, seen head on: P, Q, R around the point (cx, cy, z).
std::vector<Vertex> facingTriangle(float x, float y, float z, float size)
{
    return {vtx(x, y, z), vtx(x, y + size, z), vtx(x + size, y + size, z)};
}

TEST_F(RenderList, FacesAreDroppedOnlyWhenAllThreeVerticesFailOneTest)
{
    struct Case {
        const char* name;
        std::vector<Vertex> v;
        bool kept;
    };
    E.fogDistance = 1000.0f;
    // At depth 10 the focal length (about 334.5) maps 1 unit to ~33 pixels.
    const std::vector<Case> cases = {
        {"in view", facingTriangle(0, 0, 10, 1), true},
        {"one vertex at z 0.5, two at 10", {vtx(0, 0, 10), vtx(0, 0.05f, 0.5f), vtx(1, 1, 10)}, true},
        {"all below z 1", facingTriangle(0, 0, 0.9f, 0.01f), false},
        {"all beyond fogDistance", facingTriangle(0, 0, 1001, 10), false},
        {"all left", facingTriangle(-20, 0, 10, 1), false},
        {"all right", facingTriangle(20, 0, 10, 1), false},
        {"all above", facingTriangle(0, -20, 10, 1), false},
        {"all below", facingTriangle(0, 20, 10, 1), false},
        {"straddles the left edge", facingTriangle(-5.5f, 0, 10, 2), true},
        {"back facing", {vtx(0, 0, 10), vtx(1, 1, 10), vtx(0, 1, 10)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScene sc;
        sc.addMaterial(1);
        sc.addMesh(c.v, {{0, 1, 2, 0}});
        sc.setCamera(0, 0, 0, 0, 0, 1);
        sc.finish();
        frameStep();
        EXPECT_EQ(S->nbrrender, c.kept ? 1 : 0);
    }
}

TEST_F(RenderList, AllLeftIsDroppedEvenWhenAVertexBehindTheCameraWouldCrossTheScreen)
{
    MemoryScene sc;
    sc.addMaterial(1);
    // The third vertex lies behind the camera on the right; projected through
    // its negative depth it lands on the left too.
    sc.addMesh({vtx(-20, 0, 10), vtx(-20, 1, 10), vtx(20, 0, -1)}, {{0, 1, 2, 0}});
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.finish();
    frameStep();
    ASSERT_LT(sc.vertices(0)[2].screenX, 0);
    EXPECT_EQ(S->nbrrender, 0);
}

TEST_F(RenderList, FacingIsTheTripleProductAndKeysAverageTheDepths)
{
    MemoryScene sc;
    sc.addMaterial(1);
    sc.addMesh({vtx(0, 0, 10.9f), vtx(0, 1, 20.5f), vtx(1, 1, 30.2f)}, {{0, 1, 2, 0}});
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.finish();
    frameStep();
    ASSERT_EQ(S->nbrrender, 1);
    // P=(0,0,10.9) Q=(0,1,20.5) R=(1,1,30.2): R . (Q x P) = 1 x (1 x 10.9)
    EXPECT_FLOAT_EQ(sc.faces(0)[0].facing, 10.9f);
    EXPECT_EQ(S->bsortBuffer1[0].key, 65535u + 20u);  // 10, 30, 60, then / 3
    EXPECT_EQ(S->bsortBuffer1[0].tag, &sc.faces(0)[0].tag);
}

TEST_F(RenderList, BackFacingMaskedFaceTurnsAroundForTheNextFrame)
{
    for (int type : {12, 13, 2}) {
        SCOPED_TRACE(type);
        MemoryScene sc;
        sc.addMaterial(type);
        sc.addMesh({vtx(0, 0, 10), vtx(1, 1, 10), vtx(0, 1, 10)}, {{0, 1, 2, 0}});
        sc.setCamera(0, 0, 0, 0, 0, 1);
        sc.finish();
        frameStep();
        EXPECT_EQ(S->nbrrender, 0);
        EXPECT_LT(sc.faces(0)[0].facing, 0);
        const bool masked = type != 2;
        EXPECT_EQ(sc.faces(0)[0].vertexIndex[0], masked ? 2u : 0u);
        EXPECT_EQ(sc.faces(0)[0].vertexIndex[2], masked ? 0u : 2u);
        frameStep();
        EXPECT_EQ(S->nbrrender, masked ? 1 : 0);
    }
}

TEST_F(RenderList, LightsComeFirstWithTheirOwnKeys)
{
    MemoryScene sc;
    sc.addMaterial(1);
    sc.addMesh(facingTriangle(0, 0, 10, 1), {{0, 1, 2, 0}});
    sc.addLight(0, 0, 0.5f, 1, 0);   // key 65535
    sc.addLight(0, 0, 40.7f, 1, 0);  // key 65575
    sc.addLight(0, 0, 20, 1, 0);     // not used
    sc.addLight(0, 0, -3, 1, 0);     // behind
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.finish();
    S->omniLight[2].used = 0;
    frameStep();
    ASSERT_EQ(S->nbrrender, 3);
    EXPECT_EQ(S->bsortBuffer1[0].tag, &sc.lights[0].tag);
    EXPECT_EQ(S->bsortBuffer1[0].key, 65535u);
    EXPECT_EQ(S->bsortBuffer1[1].key, 65575u);
    EXPECT_EQ(S->bsortBuffer1[2].tag->kind, 0u);
    // Sorted, the light at 0.5 comes first and is therefore drawn last, over
    // every face of positive depth.
    pyx_sortRenderList();
    EXPECT_EQ(S->bsortBuffer1[0].tag, &sc.lights[0].tag);
    EXPECT_EQ(S->bsortBuffer1[2].tag, &sc.lights[1].tag);
}

TEST_F(RenderList, HiddenMeshesAndEmptyFrames)
{
    MemoryScene sc;
    sc.addMaterial(1);
    const int m = sc.addMesh(facingTriangle(0, 0, 10, 1), {{0, 1, 2, 0}});
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.addVisibility();
    sc.finish();
    frameStep();
    EXPECT_EQ(S->nbrrender, 1);
    sc.preca[sc.meshes[m].object][0] = 0;
    frameStep();
    EXPECT_EQ(S->nbrrender, 0);
    pyx_sortRenderList();
    EXPECT_EQ(S->nbrrender, 0);
}

TEST_F(RenderList, RadixSortIsAscendingAndStable)
{
    std::mt19937 rng(12345);
    // Keys varying in every byte, and keys sharing some of their bytes (as
    // depths do: 65535 plus a few thousand), so that one, two, three or
    // none of the bytes need sorting.
    struct Keys {
        const char* name;
        std::uint32_t (*key)(std::mt19937&);
    };
    const Keys kinds[] = {
        {"every byte",
         [](std::mt19937& r) -> std::uint32_t {
             return static_cast<std::uint32_t>((r() % 3) << 24 | (r() % 3) << 16 | (r() % 4) << 8 | (r() % 5));
         }},
        {"depths", [](std::mt19937& r) -> std::uint32_t { return static_cast<std::uint32_t>(65535u + r() % 5000u); }},
        {"low byte", [](std::mt19937& r) -> std::uint32_t { return static_cast<std::uint32_t>(0x01020300u | (r() % 7)); }},
        {"three low bytes",
         [](std::mt19937& r) -> std::uint32_t {
             return static_cast<std::uint32_t>(0x05000000u | (r() % 3) << 16 | (r() % 2) << 8 | (r() % 3));
         }},
        {"one key", [](std::mt19937&) -> std::uint32_t { return 65540u; }},
    };
    for (const Keys& kind : kinds) {
        for (int n : {0, 1, 2, 257, 5000}) {
            SCOPED_TRACE(n);
            SCOPED_TRACE(kind.name);
            MemoryScene sc;
            sc.finish();
            std::vector<RenderTag> tags(n + 1);
            std::vector<RenderEntry> a(n + 1), b(n + 1), want;
            for (int i = 0; i < n; ++i)
                a[i] = {kind.key(rng), &tags[i]};
            want.assign(a.begin(), a.begin() + n);
            std::stable_sort(want.begin(), want.end(),
                             [](const RenderEntry& x, const RenderEntry& y) { return x.key < y.key; });
            S->bsortBuffer1 = a.data();
            S->bsortBuffer2 = b.data();
            S->nbrrender = n;
            pyx_sortRenderList();
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(a[i].key, want[i].key) << i;
                ASSERT_EQ(a[i].tag, want[i].tag) << i;
            }
        }
    }
}

}  // namespace
