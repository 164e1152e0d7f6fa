// Objects to world space, the camera view, environment coordinates and the
// projection, on scenes built in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/fatal.h"
#include "scene/transform.h"
#include "support/memory_scene.h"

using testsupport::MemoryScene;
using testsupport::TestFrame;
using testsupport::vtx;

namespace {

class Transform : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        frame = std::make_unique<TestFrame>(320, 240);
    }
    std::unique_ptr<TestFrame> frame;
    void run()
    {
        // Objects go to world space first, then the camera view, then the screen projection.
        pyx_transformObjects();
        pyx_transformCamera();
        pyx_project();
    }
};

TEST_F(Transform, CameraAlongZIsTheIdentityAndProjectsOntoTheCentre)
{
    for (auto eye : {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{0, 0, 50}}) {
        // The second camera stands on its own target: looking along +z too.
        MemoryScene sc;
        Vertex v = vtx(0, 0, 10);
        v.nx = 0;
        v.ny = 0;
        v.nz = -128;
        // The mesh sits at the eye, so vertex 0 is 10 units straight ahead in camera space
        // whichever eye is used.
        sc.addMesh({v, vtx(3, -4, 20)}, {}, eye[0], eye[1], eye[2]);
        sc.setCamera(eye[0], eye[1], eye[2], 0, 0, 50);
        sc.finish();
        run();
        const Vertex* out = sc.vertices(0);
        EXPECT_FLOAT_EQ(out[0].camX, 0);
        EXPECT_FLOAT_EQ(out[0].camZ, 10);
        EXPECT_FLOAT_EQ(out[0].screenX, 160);
        EXPECT_FLOAT_EQ(out[0].screenY, 120);
        // environment: camera-space normal + 128: facing the viewer is the centre
        EXPECT_FLOAT_EQ(out[0].envU, 128);
        EXPECT_FLOAT_EQ(out[0].envV, 128);
        EXPECT_FLOAT_EQ(out[0].envW, 0);
        EXPECT_FLOAT_EQ(out[1].camX, 3);
        EXPECT_FLOAT_EQ(out[1].camY, -4);
        // screenX = centreX + focal x camX / camZ = 160 + f x 3 / 20.
        EXPECT_NEAR(out[1].screenX, 160 + E.focalLength * 3 / 20, 1e-4);
    }
}

TEST_F(Transform, FocalLengthSpansTheGeometricMeanOfTheViewport)
{
    MemoryScene sc;
    sc.setCamera(0, 0, 0, 0, 0, 1, 0, 45);
    sc.finish();
    run();
    // 334.52 = sqrt(320 x 240) / 2 / tan(22.5 degrees) = 138.56 / 0.4142.
    EXPECT_NEAR(E.focalLength, 334.52f, 0.01f);
    EXPECT_FLOAT_EQ(E.fov, 45.0f);
}

TEST_F(Transform, RollAndStraightDown)
{
    // Roll 90 degrees: V0 = (0, 1, 0), V1 = (-1, 0, 0): a point right of the
    // viewing axis is drawn above the centre.
    {
        MemoryScene sc;
        sc.addMesh({vtx(5, 0, 10)}, {});
        sc.setCamera(0, 0, 0, 0, 0, 10, 90);
        sc.finish();
        run();
        const Vertex& v = sc.vertices(0)[0];
        EXPECT_NEAR(v.camX, 0, 1e-5);
        EXPECT_NEAR(v.camY, -5, 1e-5);
        // camY = -5 puts the point above the centre, screenY below 120.
        EXPECT_LT(v.screenY, 120);
    }
    // Looking straight down (+y): pitch pi/2 passes; the point below the
    // camera lies on the viewing axis.
    {
        MemoryScene sc;
        sc.addMesh({vtx(0, 30, 0)}, {});
        sc.setCamera(0, 10, 0, 0, 50, 0);
        sc.finish();
        EXPECT_NO_THROW(run());
        const Vertex& v = sc.vertices(0)[0];
        EXPECT_NEAR(v.camX, 0, 1e-5);
        EXPECT_NEAR(v.camY, 0, 1e-5);
        // Camera at y 10 and point at y 30: depth 30 - 10 = 20 along the view axis.
        EXPECT_NEAR(v.camZ, 20, 1e-5);
    }
}

TEST_F(Transform, PitchOfExactlyOneStops)
{
    // Find a direction whose pitch comes out as exactly 1.0f.
    const float dy = std::sin(1.0f);
    float dz = std::cos(1.0f);
    bool found = false;
    // Tries nearby dz values until asin of the normalised dy comes out exactly 1.0f, giving up
    // after 64 tries.
    for (int i = 0; i < 64 && !found; ++i) {
        const float len = std::sqrt(dy * dy + dz * dz);
        if (std::asin(dy / len) == 1.0f)
            found = true;
        else
            dz = std::nextafter(dz, i % 2 ? 0.0f : 1.0f);
    }
    ASSERT_TRUE(found);
    MemoryScene sc;
    sc.setCamera(0, 0, 0, 0, dy, dz);
    sc.finish();
    // Only the camera step runs: a pitch of exactly 1.0f is fatal with the message "asin".
    try {
        pyx_transformCamera();
        FAIL() << "no stop";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()), ".PYX. - Error Handler -\nasin\nEngine stopped...\n");
    }
    // The neighbouring pitch passes.
    MemoryScene ok;
    ok.setCamera(0, 0, 0, 0, dy, dz * 1.01f);
    ok.finish();
    EXPECT_NO_THROW(pyx_transformCamera());
}

TEST_F(Transform, ObjectsRotateByTheirFrameAnglesAboutStaticAxes)
{
    const float ax = 0.3f, ay = -1.1f, az = 2.0f;
    const Matrix3 r = pyx_eulerToMatrix(ax, ay, az);
    // Rz Ry Rx in double
    const double X[3][3] = {{1, 0, 0}, {0, std::cos(ax), -std::sin(ax)}, {0, std::sin(ax), std::cos(ax)}};
    const double Y[3][3] = {{std::cos(ay), 0, std::sin(ay)}, {0, 1, 0}, {-std::sin(ay), 0, std::cos(ay)}};
    const double Z[3][3] = {{std::cos(az), -std::sin(az), 0}, {std::sin(az), std::cos(az), 0}, {0, 0, 1}};
    // ZY = Z x Y, then M = ZY x X, so M = Rz Ry Rx and the x rotation acts on a point first.
    double ZY[3][3] = {}, M[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                ZY[i][j] += Z[i][k] * Y[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                M[i][j] += ZY[i][k] * X[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r.m[i][j], M[i][j], 1e-6) << i << "," << j;

    // Frame 1 of a two-step scene: rotated, then moved.
    MemoryScene sc(2);
    Vertex v = vtx(1, 2, 3);
    v.nx = 128;
    const int mesh = sc.addMesh({v}, {}, 0, 0, 0);
    const int o = sc.meshes[mesh].object;
    sc.objectRot[o] = {0, 0, 0, ax, ay, az};
    sc.objectPos[o] = {0, 0, 0, 10, 20, 30};
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.finish();
    E.currentFrame = 1;
    pyx_transformObjects();
    const Vertex& w = sc.vertices(0)[0];
    for (int i = 0; i < 3; ++i) {
        // After pyx_transformObjects the three cam fields hold world coordinates: M times (1, 2,
        // 3) plus 10 (i + 1).
        const float want = static_cast<float>(M[i][0] * 1 + M[i][1] * 2 + M[i][2] * 3) + (10.0f * (i + 1));
        EXPECT_NEAR((&w.camX)[i], want, 1e-4) << i;
        // The normal (128, 0, 0) is rotated without the offset into envU, envV, envW: column 0 of
        // M times 128.
        EXPECT_NEAR((&w.envU)[i], M[i][0] * 128, 1e-4) << i;
    }
    // Running the steps again for the same frame changes nothing.
    run();
    const Vertex first = w;
    // A second run over the same frame must give identical bytes, so the steps do not pile up.
    run();
    EXPECT_EQ(std::memcmp(&first, &w, sizeof(Vertex)), 0);
}

TEST_F(Transform, ZeroDepthProjectsAsOneAndHiddenObjectsKeepTheirValues)
{
    MemoryScene sc(2);
    // Camera at the origin looking along +z; a's vertex lies at depth 0.
    const int a = sc.addMesh({vtx(2, 1, 0)}, {});
    const int b = sc.addMesh({vtx(4, 4, 8)}, {});
    const int ob = sc.meshes[b].object;
    sc.objectPos[ob] = {0, 0, 0, 100, 100, 100};
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.addVisibility();
    // Object b is hidden at frame 1 only.
    sc.preca[ob][1] = 0;
    sc.finish();
    run();
    // At depth 0 the divide uses 1: screenX = 160 + f x 2 / 1.
    EXPECT_FLOAT_EQ(sc.vertices(a)[0].screenX, 160 + E.focalLength * 2);
    EXPECT_FLOAT_EQ(sc.vertices(a)[0].camZ, 0);
    const Vertex before = sc.vertices(b)[0];
    E.currentFrame = 1;
    run();
    // Hidden at frame 1, b keeps every vertex field from frame 0.
    EXPECT_EQ(std::memcmp(&before, &sc.vertices(b)[0], sizeof(Vertex)), 0);
    EXPECT_FALSE(pyx_objectVisible(ob));
    EXPECT_TRUE(pyx_objectVisible(sc.meshes[a].object));
}

TEST_F(Transform, LightsFollowTheirObjectIntoCameraSpace)
{
    MemoryScene sc(2);
    // Light at (1, 2, 3); at frame 1 its object moves it 7 further along z, so camZ = 3 + 7 = 10
    // and screenX = 160 + f x 1 / 10.
    const int l = sc.addLight(1, 2, 3, 5, 0);
    sc.objectPos[sc.lights[l].object] = {0, 0, 0, 0, 0, 7};
    sc.setCamera(0, 0, 0, 0, 0, 1);
    sc.finish();
    E.currentFrame = 1;
    run();
    EXPECT_FLOAT_EQ(S->omniLight[0].camZ, 10);
    EXPECT_FLOAT_EQ(S->omniLight[0].screenX, 160 + E.focalLength * 1 / 10);
}

}  // namespace
