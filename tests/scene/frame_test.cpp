// One whole frame of a loaded scene: fogged perspective floor, fogged
// pillars, an environment-mapped ball, a fogged wireframe cube and a halo,
// written as a PNG into the build folder for a look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <string>

#include "display/display.h"
#include "engine/fatal.h"
#include "formats/writer_3ds.h"
#include "platform/video.h"
#include "raster/span.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/transform.h"
#include "scene_files.h"
#include "support/memory_scene.h"
#include "support/mutate.h"
#include "support/png_writer.h"
#include "support/test_support.h"

namespace {

using w3ds::Vec3;

// Builds a flat grid in the plane z = 0 from (x0, y0) to (x1, y1), nx by ny cells, two triangles
// per cell, all in one material group. The v scale (y1 - y0) / (x1 - x0) keeps tiles square: the
// scene's floor (x span 320, y span 1040, 8 tiles, 8 by 26 cells) reaches v = -26, one tile per
// cell both ways.
void addGrid(w3ds::Scene& sc, const std::string& name, const std::string& mat, float x0, float x1, float y0, float y1,
             int nx, int ny, float tiles)
{
    auto& o = sc.addMesh(name);
    auto& m = *o.mesh;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            // Vertex (i, j) lands at index j * (nx + 1) + i, the row-major order the face indices
            // below rely on; indices are 16-bit, so (nx + 1) * (ny + 1) must stay under 65536.
            m.vertices.push_back({x0 + (x1 - x0) * i / nx, y0 + (y1 - y0) * j / ny, 0});
            // v counts downwards: the reader maps v to 255 - 255 v, raised to 0 below
            m.uv.push_back({tiles * i / nx, -tiles * (y1 - y0) / (x1 - x0) * j / ny});
        }
    // The group lists faces by their position in m.faces, so each face's index is recorded just
    // before the face is pushed.
    w3ds::MaterialGroup g{mat, {}};
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // a is corner (i, j), b the next column, c the next row, d the diagonal corner.
            const std::uint16_t a = static_cast<std::uint16_t>(j * (nx + 1) + i), b = a + 1,
                                c = static_cast<std::uint16_t>(a + nx + 1), d = c + 1;
            g.faces.push_back(static_cast<std::uint16_t>(m.faces.size()));
            // Both triangles share the diagonal a-d and keep the same winding, so the whole grid
            // faces one way.
            m.faces.push_back({a, b, d});
            g.faces.push_back(static_cast<std::uint16_t>(m.faces.size()));
            m.faces.push_back({a, d, c});
        }
    m.groups.push_back(g);
}

// A box from its base centre: four sides and the top, both windings.
void addBox(w3ds::Scene& sc, const std::string& name, const std::string& mat, Vec3 c, float half, float height)
{
    auto& o = sc.addMesh(name);
    auto& m = *o.mesh;
    w3ds::MaterialGroup g{mat, {}};
    // Each side gets its own four vertices, so no vertex (and no uv) is shared between sides; uv
    // runs one tile across and two tiles up each side.
    auto quad = [&](Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
        // The base index is taken before the insert, so b to b + 3 name the four new vertices.
        const std::uint16_t b = static_cast<std::uint16_t>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {p0, p1, p2, p3});
        m.uv.insert(m.uv.end(), {{0, 0}, {1, 0}, {1, -2}, {0, -2}});
        // The first two faces cover the quad one way, the last two repeat them with the winding
        // reversed.
        for (auto f : {w3ds::Face{b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2)},
                       w3ds::Face{b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)},
                       w3ds::Face{b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 1)},
                       w3ds::Face{b, static_cast<std::uint16_t>(b + 3), static_cast<std::uint16_t>(b + 2)}}) {
            g.faces.push_back(static_cast<std::uint16_t>(m.faces.size()));
            m.faces.push_back(f);
        }
    };
    // The box stands on z = c.z; the four sides and the top are added, no bottom.
    const float x0 = c.x - half, x1 = c.x + half, y0 = c.y - half, y1 = c.y + half, z0 = c.z, z1 = c.z + height;
    // Sides go round the base in order: y0, x1, y1, then x0.
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1});
    quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1});
    quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    m.groups.push_back(g);
}

// A UV sphere with one winding, so its vertex normals point outwards.
void addSphere(w3ds::Scene& sc, const std::string& name, const std::string& mat, Vec3 c, float r, bool flip)
{
    auto& o = sc.addMesh(name);
    auto& m = *o.mesh;
    // 13 rings of 20 vertices, 260 in all; rings 0 and 12 collapse onto the poles, each as 20
    // copies of the same point.
    const int nlat = 12, nlon = 20;
    for (int i = 0; i <= nlat; ++i)
        for (int j = 0; j < nlon; ++j) {
            // th runs from 0 (top, z = c.z + r) to pi (bottom), ph once round the axis.
            const float th = 3.14159265f * i / nlat, ph = 2 * 3.14159265f * j / nlon;
            m.vertices.push_back({c.x + r * std::sin(th) * std::cos(ph), c.y + r * std::sin(th) * std::sin(ph),
                                  c.z + r * std::cos(th)});
        }
    w3ds::MaterialGroup g{mat, {}};
    for (int i = 0; i < nlat; ++i)
        for (int j = 0; j < nlon; ++j) {
            // b wraps with (j + 1) % nlon, so the last column joins the first and the sphere has
            // no open seam.
            const std::uint16_t a = static_cast<std::uint16_t>(i * nlon + j),
                                b = static_cast<std::uint16_t>(i * nlon + (j + 1) % nlon),
                                cc = static_cast<std::uint16_t>(a + nlon), d = static_cast<std::uint16_t>(b + nlon);
            for (auto f : {w3ds::Face{a, cc, d}, w3ds::Face{a, d, b}}) {
                // flip swaps two corners of each triangle, reversing its winding; every call in
                // this file passes false.
                if (flip)
                    std::swap(f.b, f.c);
                g.faces.push_back(static_cast<std::uint16_t>(m.faces.size()));
                m.faces.push_back(f);
            }
        }
    m.groups.push_back(g);
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fatal errors are made to throw FatalError, which the damaged-scene test catches to skip
        // copies that fail to load.
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        plat_setHeadless(true);
        // The 320 x 240 frame every test reads back with at(), hashes and checks with
        // guardIntact().
        frame = std::make_unique<testsupport::TestFrame>(320, 240);
        dir = testsupport::makeTempDir("frame");
    }
    void TearDown() override
    {
        // The scene is freed only while the engine's current-scene pointer still points at this
        // fixture's scene.
        if (S == &scene)
            pyx_freeScene(scene);
    }
    void writeTextures()
    {
        using scenefiles::writePcx;
        // One buffer serves all four pictures; each pass rewrites all 65536 indices before it is
        // written out.
        std::vector<std::uint8_t> px(65536);
        // floor: checker of two stones
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u)
                px[v * 256 + u] = static_cast<std::uint8_t>((((u >> 5) ^ (v >> 5)) & 1) ? 1 : 2);
        writePcx(dir + "/floor.pcx", px, {{0, 0, 0}, {230, 210, 170}, {90, 60, 50}});
        // pillars: bricks
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                // Mortar is the first 3 rows of each 32-row course and 3 columns in every 64,
                // shifted 32 on odd courses: at v = 40 (course 1), u = 32 gives (32 + 32) % 64 =
                // 0, mortar; u = 29 gives 61, brick.
                const bool mortar = (v % 32) < 3 || ((u + ((v / 32) & 1) * 32) % 64) < 3;
                px[v * 256 + u] = mortar ? 1 : 2;
            }
        writePcx(dir + "/brick.pcx", px, {{0, 0, 0}, {200, 200, 190}, {170, 60, 40}});
        // environment: a soft light in the middle of a dark blue map
        std::vector<std::array<std::uint8_t, 3>> pal(256);
        // Entry 0 is dark blue (0, 40, 90); green and blue clip at 255 from i = 215 and i = 165.
        for (int i = 0; i < 256; ++i)
            pal[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(std::min(255, 40 + i)),
                      static_cast<std::uint8_t>(std::min(255, 90 + i))};
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                // Index 255 at (100, 90) falls to 0 at 128 texels: u = 164, v = 90 gives d = 0.5
                // and index 127.
                const float d = std::hypot(u - 100.0f, v - 90.0f) / 128.0f;
                px[v * 256 + u] = static_cast<std::uint8_t>(std::max(0.0f, 1.0f - d) * 255);
            }
        writePcx(dir + "/env.pcx", px, pal);
        // halo: warm glow fading to black
        for (int i = 0; i < 256; ++i)
            pal[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3 / 4), static_cast<std::uint8_t>(i / 3)};
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                // Squared falloff from the centre: d = 0.5 gives 0.25 * 255 = 63, so the glow
                // fades faster than a straight ramp.
                const float d = std::hypot(u - 127.5f, v - 127.5f) / 127.5f;
                px[v * 256 + u] = static_cast<std::uint8_t>(std::pow(std::max(0.0f, 1.0f - d), 2.0f) * 255);
            }
        writePcx(dir + "/halo.pcx", px, pal);
    }
    void writeScene()
    {
        w3ds::Scene sc;
        sc.frames = 10;
        for (const char* m : {"floor", "brick", "chrome", "wire"})
            sc.addMaterial(m);
        // Floor from y = -40 to 1000 under the pillars; with fog distance 900 its far end fades
        // into the fog colour.
        addGrid(sc, "floor", "floor", -160, 160, -40, 1000, 8, 26, 8);
        for (int k = 0; k < 5; ++k) {
            // Pillar pairs at x = -70 and 70, every 170 units from y = 80, each 24 wide and 70
            // high.
            addBox(sc, "pl" + std::to_string(k), "brick", {-70, 80.0f + 170 * k, 0}, 12, 70);
            addBox(sc, "pr" + std::to_string(k), "brick", {70, 80.0f + 170 * k, 0}, 12, 70);
        }
        addSphere(sc, "ball", "chrome", {0, 110, 28}, 24, false);
        addBox(sc, "cube", "wire", {-28, 30, 36}, 9, 18);
        sc.addCamera("cam", {10, -70, 32}, {0, 200, 18});
        // The light's name matches the OMNI_LIGHT lamp entry below, which gives it a halo from
        // LENS_TEXTURE 0.
        sc.addLight("lamp", {35, 260, 75});
        sc.addStillNodes();
        ASSERT_TRUE(w3ds::save(sc, dir + "/s.3ds"));
        // Fog is on, so the script reader turns render types 0, 2 and 3 into 20, 22 and 23 and
        // keeps type 4; the checks after loading depend on that.
        testsupport::writeFile(
            dir + "/s.tex",
            "VERSION 13 FRAME_RATE 1\nFOG YES FOG_DISTANCE 900 FOG_COLOR 60 80 110\n"
            "COMPRESSION 0 DIRECTORY " + dir + "/\n"
            "MATERIAL floor RENDER_TYPE 3 FILE floor\n"
            "MATERIAL brick RENDER_TYPE 2 FILE brick\n"
            "MATERIAL chrome RENDER_TYPE 4 FILE env\n"
            "MATERIAL wire RENDER_TYPE 0\n"
            "LENS_TEXTURE halo\n"
            "OMNI_LIGHT lamp FUNCTION HALO RADIUS1 30.0 RADIUS2 1.0 SCALE_X 1.0 SCALE_Y 1.0 NBR_FRAME 1 LENS_MAP 0 "
            "SPEED 1\n");
        pyx_setSceneFiles((dir + "/s.3ds").c_str(), (dir + "/s.tex").c_str());
        pyx_copyField(E.sectorTrack, "NONE");
    }
    std::unique_ptr<testsupport::TestFrame> frame;
    std::string dir;
    // Zero-initialised so the first load starts from an empty scene, as each loop below restores
    // with memset.
    SceneState scene{};
};

TEST_F(Frame, FoggedTexturedEnvironmentAndWireSceneAsPng)
{
    writeTextures();
    writeScene();
    pyx_loadScene(scene, E.sceneName);
    // Render types in material order: floor 3 -> 23, brick 2 -> 22, chrome 4 unchanged, wire 0 ->
    // 20.
    EXPECT_EQ(scene.material[0].renderType, 23);
    EXPECT_EQ(scene.material[1].renderType, 22);
    EXPECT_EQ(scene.material[2].renderType, 4);
    EXPECT_EQ(scene.material[3].renderType, 20);
    E.wireIntensity = 10;
    E.currentFrame = 0;
    pyx_clearFrame();
    pyx_renderScene();
    // The PNG goes into the working directory, printed so it can be found and looked at.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string png = std::string(cwd) + "/raster_frame.png";
    ASSERT_TRUE(testsupport::writePng(png, &frame->at(0, 0), 320, 240));
    std::printf("frame written to %s\n", png.c_str());

    // The frame's guard is unchanged: no pixel was written outside the 320 x 240 picture.
    EXPECT_TRUE(frame->guardIntact());
    // The sky is the fog colour; near the bottom the floor shows its texture.
    EXPECT_EQ(frame->at(5, 5), E.clearColor);
    int fogged = 0, drawn = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            drawn += frame->at(x, y) != E.clearColor;
            fogged += frame->at(x, y) == E.clearColor;
        }
    // More than a third of the frame is drawn over, and at least 12800 pixels (forty rows' worth)
    // stay fog colour.
    EXPECT_GT(drawn, 320 * 240 / 3);
    EXPECT_GT(fogged, 320 * 40);
    EXPECT_GT(S->nbrrender, 100);

    // The plain span loops draw the same frame as the eight-pixel ones.
    const std::vector<Pixel15> first(&frame->at(0, 0), &frame->at(0, 0) + 320 * 240);
    // The flag is flipped for one render and restored before the compare, so a failing check
    // cannot leave it changed for later tests.
    const bool saved = raster::wideSpans;
    raster::wideSpans = !saved;
    pyx_clearFrame();
    pyx_renderScene();
    raster::wideSpans = saved;
    EXPECT_TRUE(std::equal(first.begin(), first.end(), &frame->at(0, 0)));
}

// FNV-1a over the frame's pixels.
std::uint64_t frameHash(testsupport::TestFrame& f)
{
    // FNV-1a 64-bit offset basis; 1099511628211 is its prime.
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const Pixel15 p = f.at(x, y);
            // Each 16-bit pixel is hashed as two bytes, low byte first, so any change in any pixel
            // changes the hash.
            h = (h ^ (p & 0xFFu)) * 1099511628211ull;
            h = (h ^ (p >> 8)) * 1099511628211ull;
        }
    return h;
}

// Golden frames: one small scene (a floor seen at a slant, a box and a
// ball) whose single material takes each render type in turn, drawn
// through the whole pipeline (3DS reader, transform, render list, clipping,
// fills). The hashes were taken from frames that were looked at; a change
// in any pixel fails here, and the test then writes golden_<name>.png (and
// the new hash) so that the new picture can be looked at before the table
// is changed.
TEST_F(Frame, EveryRenderTypeDrawsItsGoldenFrame)
{
    writeTextures();
    struct Case {
        const char* name;
        const char* entry;  // the material's texture-script entry
        bool fog;
        std::uint64_t golden;
    } cases[] = {
        {"wire", "RENDER_TYPE 0", false, 0xde00e654b0cd8ffaull},
        {"flat", "RENDER_TYPE 1 COLOR 200 120 40", false, 0xe0e3218c6573b9d9ull},
        {"texture", "RENDER_TYPE 2 FILE floor", false, 0x02325bebead1be1dull},
        {"perspective", "RENDER_TYPE 3 FILE floor", false, 0x8ee9ea2dea62229bull},
        {"environment", "RENDER_TYPE 4 FILE env", false, 0x0a6440c239680a9aull},
        {"additive", "RENDER_TYPE 5 FILE brick", false, 0x3d40835133b65ffdull},
        {"additive perspective", "RENDER_TYPE 6 FILE brick", false, 0x525e0f3a2f5ca535ull},
        {"additive environment", "RENDER_TYPE 7 FILE env", false, 0x9d8a4ffe7fe14c4ull},
        {"texture and environment", "RENDER_TYPE 8 FILE brick FILE env", false, 0x6ebe9091a9e66718ull},
        {"masked", "RENDER_TYPE 12 FILE brick FILE halo", false, 0xbc9941f35df1cc1aull},
        {"masked perspective", "RENDER_TYPE 13 FILE brick FILE halo", false, 0xe1822e686b43f226ull},
        {"textured wire", "RENDER_TYPE 50 FILE floor", false, 0x80948143ed194f7full},
        {"fogged wire", "RENDER_TYPE 0", true, 0x91c1aaba8107fdcbull},
        {"fog", "RENDER_TYPE 2 FILE floor", true, 0x6656f625f130452bull},
        {"fog perspective", "RENDER_TYPE 3 FILE floor", true, 0x5a85606603859d02ull},
    };
    // One scene file serves every case; only the texture script's single MATERIAL m entry changes.
    w3ds::Scene sc;
    sc.frames = 2;
    sc.addMaterial("m");
    // Floor 240 by 400 in 6 by 10 cells with 3 tiles across, so each tile spans 2 cells in u.
    addGrid(sc, "floor", "m", -120, 120, 0, 400, 6, 10, 3);
    addBox(sc, "box", "m", {-45, 90, 0}, 18, 40);
    addSphere(sc, "ball", "m", {40, 120, 30}, 26, false);
    sc.addCamera("cam", {2.5f, -90, 70}, {2.5f, 160, 0});
    sc.addStillNodes();
    ASSERT_TRUE(w3ds::save(sc, dir + "/g.3ds"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    E.wireIntensity = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freed scene, a zero memory count and a zeroed SceneState, so no
        // state carries over from the case before.
        if (S == &scene)
            pyx_freeScene(scene);
        E.memCount = 0;
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        // Without fog only FOG NO is written; the fog cases set distance 420 and colour (40, 60,
        // 90).
        testsupport::writeFile(dir + "/g.tex", std::string("VERSION 13 FRAME_RATE 1\n") +
                                                   (c.fog ? "FOG YES FOG_DISTANCE 420 FOG_COLOR 40 60 90\n"
                                                          : "FOG NO\n") +
                                                   "COMPRESSION 0 DIRECTORY " + dir + "/\nMATERIAL m " + c.entry +
                                                   "\n");
        pyx_setSceneFiles((dir + "/g.3ds").c_str(), (dir + "/g.tex").c_str());
        pyx_copyField(E.sectorTrack, "NONE");
        pyx_loadScene(scene, E.sceneName);
        E.currentFrame = 0;
        // The vector span loops the processor has, then the plain ones.
        const bool saved = raster::wideSpans;
        // The default loops run first, then the plain ones; both must hash to the same golden
        // value. If the default is already plain, the plain loops run twice.
        for (const bool wide : {saved, false}) {
            SCOPED_TRACE(wide ? "vector loops" : "plain loops");
            raster::wideSpans = wide;
            pyx_clearFrame();
            pyx_renderScene();
            // Restored right after rendering so the ASSERT below, which returns from the test,
            // never leaves the flag changed.
            raster::wideSpans = saved;
            ASSERT_TRUE(frame->guardIntact());
            const std::uint64_t h = frameHash(*frame);
            // A mismatch writes the picture and records a failure but goes on, so one run reports
            // every changed case.
            if (h != c.golden) {
                std::string name = c.name;
                std::replace(name.begin(), name.end(), ' ', '_');
                const std::string png = std::string(cwd) + "/golden_" + name + ".png";
                testsupport::writePng(png, &frame->at(0, 0), 320, 240);
                ADD_FAILURE() << "frame hash 0x" << std::hex << h << ", written to " << png;
            }
        }
    }
}

// Damaged copies of the scene file that still load (a coordinate, a key
// or a count changed to something strange) must draw without touching a
// byte outside the frame.
TEST_F(Frame, DamagedScenesThatLoadDrawInsideTheFrame)
{
    writeTextures();
    writeScene();
    // The undamaged bytes are kept; each pass damages a fresh copy of them.
    const std::string bytes = testsupport::readFile(dir + "/s.3ds");
    // A fixed seed gives the same damaged copies on every run, so a failure repeats.
    std::mt19937 rng(17);
    const int count = testsupport::mutationCount(60);
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        if (S == &scene)
            pyx_freeScene(scene);
        E.memCount = 0;
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        std::string b = bytes;
        // Between one and three damages per copy.
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
            testsupport::damage(b, rng);
        testsupport::writeFile(dir + "/s.3ds", b);
        // A copy whose load stops on a fatal error is skipped; only copies that load are drawn.
        try {
            pyx_loadScene(scene, E.sceneName);
        } catch (const FatalError&) {
            continue;
        }
        ++drawn;
        // Draws frames 0, 3, 6 and 9 at most; a damaged frame count of 0 or less draws none.
        for (int f = 0; f < std::min(scene.nbrframe, 12); f += 3) {
            E.currentFrame = f;
            pyx_clearFrame();
            pyx_renderScene();
        }
        // The guard is checked once after all frames of the copy, so an out-of-frame write in any
        // of them fails here.
        ASSERT_TRUE(frame->guardIntact());
    }
    // Many copies still load: the damage often lands in a coordinate.
    EXPECT_GT(drawn, count / 10);
}

}  // namespace
