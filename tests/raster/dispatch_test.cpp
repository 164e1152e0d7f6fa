// The render list walk: routine triples per render type, the override, the
// routines a face inherits, light halos.
#include <gtest/gtest.h>

#include <string>

#include "engine/fatal.h"
#include "raster/raster.h"
#include "support/memory_scene.h"

using testsupport::MemoryScene;
using testsupport::TestFrame;
using testsupport::TextureSlots;
using testsupport::vtx;

namespace {

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        frame = std::make_unique<TestFrame>(320, 240);
        E.focalLength = 100.0f;
        for (int i = 0; i < 65536; ++i) {
            tex.slots[0].texels[i] = 0x001F;  // blue
            tex.slots[1].texels[i] = 0x03E0;  // green
            const int u = i & 255, v = i >> 8;
            const bool border = u == 0 || u == 255 || v == 0 || v == 255;
            tex.slots[2].texels[i] = border ? 0x7C00 : 0x0421;  // halo: red border
        }
        scene.textures = &tex;
    }
    std::unique_ptr<TestFrame> frame;
    TextureSlots tex{3, 0};
    MemoryScene scene;

    // Camera-space vertices of a quad covering screen x0..x1, y0..y1 at depth z.
    std::vector<Vertex> quad(float x0, float y0, float x1, float y1, float z)
    {
        auto cam = [&](float sx, float sy, float u, float v) {
            Vertex r = vtx(0, 0, 0, u, v);
            r.camX = (sx - E.centerX) * z / E.focalLength;
            r.camY = (sy - E.centerY) * z / E.focalLength;
            r.camZ = z;
            return r;
        };
        return {cam(x0, y0, 0, 0), cam(x0, y1, 0, 255), cam(x1, y1, 255, 255), cam(x1, y0, 255, 0)};
    }
    // Adds a quad mesh of the given material; returns the mesh index.
    int addQuad(int material, float x0, float y0, float x1, float y1, float z = 10)
    {
        return scene.addMesh(quad(x0, y0, x1, y1, z), {{0, 1, 2, static_cast<std::uint32_t>(material)},
                                                          {0, 2, 3, static_cast<std::uint32_t>(material)}});
    }
    // The render list: the faces of the given meshes in order, then lights.
    void list(std::vector<int> meshes, std::vector<int> lights = {})
    {
        S->nbrrender = 0;
        for (int m : meshes)
            for (int f = 0; f < 2; ++f)
                S->bsortBuffer1[S->nbrrender++] = {0, &scene.faces(m)[f].tag};
        for (int l : lights)
            S->bsortBuffer1[S->nbrrender++] = {0, &scene.lights[l].tag};
    }
};

TEST_F(Dispatch, EmptyListDrawsNothingButSetsFogScale)
{
    scene.finish();
    E.fogDistance = 1000.0f;
    E.fogScale = 0;
    pyx_drawRenderList();
    EXPECT_FLOAT_EQ(E.fogScale, 0.255f);
    EXPECT_EQ(frame->countNot(0), 0);
}

TEST_F(Dispatch, TheEntryNearestTheFrontOfTheListEndsOnTop)
{
    const int flatRed = scene.addMaterial(1, 0, 0, 0x7C00);
    const int textured = scene.addMaterial(2, 0);
    const int front = addQuad(flatRed, 50, 50, 150, 150);
    const int back = addQuad(textured, 100, 100, 200, 200);
    scene.finish();
    list({front, back});
    pyx_drawRenderList();
    EXPECT_EQ(frame->at(120, 120), 0x7C00);  // overlap: the first entry wins
    EXPECT_EQ(frame->at(180, 180), 0x001F);
    EXPECT_EQ(frame->at(60, 60), 0x7C00);
    EXPECT_EQ(frame->at(250, 250 - 60), 0);
}

TEST_F(Dispatch, OverrideToWireframeOutlinesEveryFace)
{
    const int flat = scene.addMaterial(1, 0, 0, 0x7C00);
    const int m = addQuad(flat, 50, 50, 150, 150);
    scene.finish();
    list({m});
    E.overrideType = 0;
    E.renderOverride = 1;
    pyx_drawRenderList();
    EXPECT_EQ(frame->at(120, 80), 0);  // no fill inside
    // The left edge: the in-place and the lower pass both cross it, 2 x 3
    // per channel; the shared diagonal is outlined by both faces.
    EXPECT_EQ(frame->at(50, 100), 0x18C6);
    EXPECT_EQ(frame->at(100, 100), 0x18C6);
    EXPECT_NE(frame->countNot(0), 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_NE(frame->at(x, y), 0x7C00);
}

TEST_F(Dispatch, TypeZeroMaterialUnderOverrideKeepsThePreviousTextures)
{
    const int green = scene.addMaterial(2, 1);
    const int wire = scene.addMaterial(0, 0);
    const int a = addQuad(green, 10, 10, 60, 60);
    const int b = addQuad(wire, 100, 100, 150, 150);
    scene.finish();
    list({b, a});  // a is drawn first and sets the textures
    E.overrideType = 2;
    E.renderOverride = 1;
    pyx_drawRenderList();
    EXPECT_EQ(frame->at(30, 30), 0x03E0);
    EXPECT_EQ(frame->at(120, 120), 0x03E0);
    EXPECT_EQ(E.currentTextureIndex, 1);
}

TEST_F(Dispatch, TypeOutsideTheTableReusesThePreviousRoutines)
{
    const int odd = scene.addMaterial(10, 0);
    const int m = addQuad(odd, 100, 100, 150, 150);
    scene.addLight(0, 0, 0, 1, 2);
    scene.finish();
    // Before any routine was set the face draws nothing.
    list({m});
    pyx_drawRenderList();
    EXPECT_EQ(frame->countNot(0), 0);
    // After a halo: drawn like a halo, additive with the halo's routines and
    // the material's own first texture.
    S->omniLight[0].camZ = 10;
    S->omniLight[0].screenX = 20;
    S->omniLight[0].screenY = 20;
    E.faceRoutine = pyx_faceUV;
    S->nbrrender = 0;
    S->bsortBuffer1[S->nbrrender++] = {0, &scene.faces(m)[0].tag};
    S->bsortBuffer1[S->nbrrender++] = {0, &scene.faces(m)[1].tag};
    S->bsortBuffer1[S->nbrrender++] = {0, &scene.lights[0].tag};
    frame->fill(0x0400);
    pyx_drawRenderList();
    EXPECT_EQ(E.fillRoutine, pyx_fillTextureAdd);
    EXPECT_EQ(frame->at(120, 120), 0x0400 + 0x001F);
}

TEST_F(Dispatch, WireTypesNeverReachTheirTriangleRoutine)
{
    for (int type : {0, 20}) {
        ASSERT_TRUE(pyx_selectRoutines(type));
        Vertex v{};
        try {
            E.clipRoutine(&v, &v, &v);
            FAIL() << "no stop";
        } catch (const FatalError& e) {
            EXPECT_EQ(std::string(e.what()),
                      ".PYX. - Error Handler -\nbreakpoint - in pyx_drawWireTriangle in line.c\nEngine stopped...\n");
        }
    }
    EXPECT_FALSE(pyx_selectRoutines(10));
    EXPECT_FALSE(pyx_selectRoutines(-1));
}

TEST_F(Dispatch, HaloDrawsFromDepthOneAndNeverShowsTheTextureBorder)
{
    scene.addLight(0, 0, 0, 1, 2);
    scene.finish();
    struct Case {
        float depth;
        bool drawn;
    };
    for (Case c : {Case{1.0f, true}, Case{0.999f, false}, Case{-5.0f, false}, Case{4.0f, true}}) {
        SCOPED_TRACE(c.depth);
        frame->fill(0);
        OmniLight& l = S->omniLight[0];
        l.camZ = c.depth;
        l.screenX = 160;
        l.screenY = 120;
        pyx_drawLight(&l);
        int red = 0, lit = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                red += (frame->at(x, y) & 0x7C00) == 0x7C00;
                lit += frame->at(x, y) != 0;
            }
        EXPECT_EQ(red, 0);
        EXPECT_EQ(lit > 0, c.drawn);
        if (c.drawn) {
            // half size k = radius / d x focal length x 0.5
            const int h = static_cast<int>(1.0f / c.depth * 100.0f * 0.5f);
            EXPECT_EQ(frame->at(160, 120), 0x0421);
            EXPECT_EQ(frame->at(160 - h + 2, 120), 0x0421);
            EXPECT_EQ(frame->at(160 - h - 2, 120), 0);
        }
    }
}

TEST_F(Dispatch, TexturedWireDrawsThePerspectiveFaceAndItsOutline)
{
    const int mat = scene.addMaterial(50, 0);
    const int m = addQuad(mat, 50, 50, 150, 150);
    scene.finish();
    list({m});
    pyx_drawRenderList();
    EXPECT_EQ(frame->at(120, 80), 0x001F);
    // Top edge: the right-shifted and the in-place pass share the row.
    EXPECT_EQ(frame->at(100, 50), 0x18DF);
    EXPECT_EQ(E.fillRoutine, pyx_fillPersp);
}

}  // namespace
