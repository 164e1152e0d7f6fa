// Face and clip stages: near and far planes, the viewport, the fans handed on
// and the attributes each routine carries.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fatal.h"
#include "raster/raster.h"
#include "support/memory_scene.h"

using testsupport::MemoryScene;
using testsupport::sv;
using testsupport::TestFrame;
using testsupport::vtx;

namespace {

std::vector<std::array<Vertex, 3>> calls;
void record(Vertex* a, Vertex* b, Vertex* c) { calls.push_back({*a, *b, *c}); }

class Clip : public ::testing::Test {
protected:
    TestFrame frame{320, 240};
    void SetUp() override
    {
        pyx_setFatalThrows(true);
        calls.clear();
        E.focalLength = 100.0f;
        E.fogDistance = 1000.0f;
        E.fogScale = 255.0f / 1000.0f;
        E.clipRoutine = record;
        E.fillRoutine = record;
    }
    // One face whose three vertices have the given camera positions.
    MemoryScene scene;
    Face* face(std::array<std::array<float, 3>, 3> p, std::array<float, 6> uv = {0, 0, 0, 0, 0, 0})
    {
        std::vector<Vertex> vs;
        for (int i = 0; i < 3; ++i) {
            Vertex v = vtx(0, 0, 0, uv[i * 2], uv[i * 2 + 1]);
            v.camX = p[i][0];
            v.camY = p[i][1];
            v.camZ = p[i][2];
            vs.push_back(v);
        }
        scene.addMaterial(1);
        scene.addMesh(vs, {{0, 1, 2, 0}});
        scene.finish();
        return scene.faces(0);
    }
};

TEST_F(Clip, NearPlaneCutsIntoOneOrTwoTriangles)
{
    // Two vertices behind the plane: one triangle.
    pyx_faceUV(face({{{0, 0, 2}, {10, 0, 0}, {0, 10, -2}}}, {0, 0, 100, 0, 0, 100}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0][0].camZ, 2.0f);
    EXPECT_FLOAT_EQ(calls[0][1].camZ, 1.0f);
    EXPECT_FLOAT_EQ(calls[0][1].camX, 5.0f);
    EXPECT_FLOAT_EQ(calls[0][1].texU, 50.0f);  // texture u interpolated
    // from V2 (z -2) towards V0 (z 2): t = 3/4
    EXPECT_FLOAT_EQ(calls[0][2].camY, 2.5f);
    EXPECT_FLOAT_EQ(calls[0][2].texV, 25.0f);
    // projection: centre + camera x / z x focal length
    EXPECT_FLOAT_EQ(calls[0][1].screenX, 160.0f + 5.0f * 100.0f);
    EXPECT_FLOAT_EQ(calls[0][0].screenX, 160.0f);
}

TEST_F(Clip, OneVertexBehindGivesTwoTrianglesSharingFirstAndThird)
{
    pyx_faceUV(face({{{0, 0, 3}, {10, 0, -1}, {0, 10, 3}}}));
    ASSERT_EQ(calls.size(), 2u);
    // Polygon: V0 (0,0,3), cut (5,0,1), cut (5,5,1), V2 (0,10,3)
    EXPECT_FLOAT_EQ(calls[0][1].camX, 5.0f);
    EXPECT_FLOAT_EQ(calls[0][2].camX, 5.0f);
    EXPECT_FLOAT_EQ(calls[0][2].camY, 5.0f);
    EXPECT_FLOAT_EQ(calls[1][0].camZ, calls[0][0].camZ);
    EXPECT_FLOAT_EQ(calls[1][1].camY, calls[0][2].camY);
    EXPECT_FLOAT_EQ(calls[1][2].camY, 10.0f);
}

TEST_F(Clip, VertexOnTheNearPlaneStaysAndFaceBehindCallsNothing)
{
    pyx_faceUV(face({{{1, 2, 1.0f}, {10, 0, 5}, {0, 10, 5}}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0][0].camX, 1.0f);
    EXPECT_FLOAT_EQ(calls[0][0].camY, 2.0f);
    calls.clear();
    scene = MemoryScene();
    pyx_faceUV(face({{{0, 0, 0.9f}, {10, 0, -5}, {0, 10, 0.99f}}}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Clip, FogFaceIsCutAtTheFarPlane)
{
    pyx_faceFog(face({{{0, 0, 500}, {10, 0, 1500}, {0, 10, 500}}}));
    // Near plane keeps 3, far plane cuts one vertex away: 4 vertices, 2 triangles.
    ASSERT_EQ(calls.size(), 2u);
    float maxZ = 0;
    for (auto& t : calls)
        for (auto& v : t) {
            maxZ = std::max(maxZ, v.camZ);
            EXPECT_FLOAT_EQ(v.fog, E.fogScale * v.camZ);
        }
    EXPECT_FLOAT_EQ(maxZ, 1000.0f);
    calls.clear();
    scene = MemoryScene();
    pyx_faceFog(face({{{0, 0, 1001}, {10, 0, 1500}, {0, 10, 2000}}}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Clip, ViewportClipping)
{
    struct Case {
        const char* name;
        Vertex v[3];
        size_t triangles;
    };
    const Case cases[] = {
        {"inside", {sv(10, 10), sv(10, 50), sv(50, 50)}, 1},
        {"touching viewXMax and viewYMax", {sv(200, 10), sv(200, 240), sv(320, 240)}, 1},
        {"wholly left", {sv(-50, 10), sv(-50, 50), sv(-10, 50)}, 0},
        {"wholly below", {sv(10, 250), sv(10, 300), sv(50, 300)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        Vertex a = c.v[0], b = c.v[1], d = c.v[2];
        pyx_clipUV(&a, &b, &d);
        ASSERT_EQ(calls.size(), c.triangles);
        if (c.triangles == 1)
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(calls[0][i].screenX, c.v[i].screenX);
                EXPECT_EQ(calls[0][i].screenY, c.v[i].screenY);
            }
    }
}

TEST_F(Clip, TriangleCoveringTheViewportBecomesItsRectangle)
{
    Vertex a = sv(-1000, -1000, 0, 0), b = sv(-1000, 3000, 0, 400), c = sv(3000, -1000, 400, 0);
    pyx_clipUV(&a, &b, &c);
    // The clipped polygon is the viewport rectangle: its fan has two triangles
    // whose vertices are the four corners, texture u, v following position.
    ASSERT_EQ(calls.size(), 2u);
    for (auto& t : calls)
        for (auto& v : t) {
            EXPECT_TRUE(v.screenX == 0.0f || v.screenX == 320.0f) << v.screenX;
            EXPECT_TRUE(v.screenY == 0.0f || v.screenY == 240.0f) << v.screenY;
            EXPECT_NEAR(v.texU, (v.screenX + 1000) / 10, 1e-3);
            EXPECT_NEAR(v.texV, (v.screenY + 1000) / 10, 1e-3);
        }
}

TEST_F(Clip, PerspectiveClipFormsQuotientsBeforeClipping)
{
    Vertex a = sv(-100, 10, 0, 0, 2), b = sv(100, 10, 100, 0, 2), c = sv(100, 100, 100, 50, 4);
    a.texU = 0;
    b.texU = 100;
    c.texU = 100;
    c.texV = 50;
    pyx_clipPersp(&a, &b, &c);
    ASSERT_FALSE(calls.empty());
    for (auto& t : calls)
        for (auto& v : t) {
            EXPECT_GE(v.screenX, 0.0f);
            // 1/z, u/z and v/z are interpolated in screen space, exactly
            // linear along each input edge.
            EXPECT_GT(v.oneOverZ, 0.24f);
            EXPECT_LT(v.oneOverZ, 0.51f);
        }
    // The cut on the top edge at x = 0 lies halfway: 1/z 0.5, u/z 25.
    bool found = false;
    for (auto& t : calls)
        for (auto& v : t)
            if (v.screenX == 0.0f && v.screenY == 10.0f) {
                found = true;
                EXPECT_FLOAT_EQ(v.oneOverZ, 0.5f);
                EXPECT_FLOAT_EQ(v.uOverZ, 25.0f);
            }
    EXPECT_TRUE(found);
}

}  // namespace
