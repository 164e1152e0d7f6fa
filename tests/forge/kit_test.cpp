// The forge's modelling kit: shapes that are closed and face outwards, light
// baked towards the lights, a quantizer that keeps the engine's colours, and
// sets that the engine replays exactly as the kit described them.
#include "engine/fatal.h"
#include "engine/state.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/transform.h"
#include "support/test_support.h"
#include "tools/forge/dataset.h"
#include "tools/forge/kit/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

namespace {

using kit::Mesh;
using kit::Vec;

struct ShapeCase {
    const char* name;
    Mesh mesh;
};

std::vector<ShapeCase> closedShapes() {
    std::vector<Vec> loop;
    for (int k = 0; k < 12; ++k) {
        const float a = float(k) / 12 * 2 * kit::kPi;
        loop.push_back({120 * std::cos(a), 80 * std::sin(a), 20 * std::sin(2 * a)});
    }
    std::vector<kit::Vec2> star;
    for (int k = 0; k < 10; ++k) {
        const float a = float(k) / 10 * 2 * kit::kPi, r = k % 2 ? 20.0f : 50.0f;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return {
        {"lathe closed at both ends", kit::lathe({{0, 0}, {30, 5}, {18, 40}, {25, 70}, {0, 80}}, 20)},
        {"cylinder with caps", kit::cylinder(15, 60, 12)},
        {"cylinder in bands", kit::cylinder(15, 60, 12, true, 4)},
        {"bevelled box", kit::bevelBox({40, 20, 10}, 3)},
        {"sharp box", kit::box({10, 30, 5})},
        {"sphere", kit::sphere(50, 16, 10)},
        {"torus", kit::torus(60, 15, 20, 8)},
        {"extruded star", kit::extrude(star, 12)},
        {"swept loop", kit::sweep(kit::circleSection(6, 8), loop, nullptr, true)},
        {"subdivided sphere", kit::subdivide(kit::sphere(30, 8, 6), 1)},
        {"mirrored, turned and moved lathe",
         Mesh(kit::lathe({{0, 0}, {10, 0}, {10, 30}, {0, 30}}, 8)).move({20, 0, 0}).rotate(kit::rotX(0.7f)).scale({-1, 1, 1})},
    };
}

// Every edge, welded by position, is used once in each direction (the
// surface is closed and consistently wound), and the enclosed volume is
// positive (the winding faces out).
TEST(Kit, ShapesAreClosedAndFaceOutwards) {
    for (const ShapeCase& c : closedShapes()) {
        SCOPED_TRACE(c.name);
        const Mesh& m = c.mesh;
        ASSERT_GT(m.faces(), 0u);
        std::map<std::tuple<long, long, long>, int> weld;
        std::vector<int> id(m.pos.size());
        for (size_t i = 0; i < m.pos.size(); ++i) {
            const auto k = std::make_tuple(std::lround(m.pos[i].x * 64), std::lround(m.pos[i].y * 64), std::lround(m.pos[i].z * 64));
            id[i] = weld.emplace(k, int(weld.size())).first->second;
        }
        std::map<std::pair<int, int>, int> edges;
        double volume = 0;
        for (const kit::Tri& t : m.tri) {
            const int v[3] = {id[t.a], id[t.b], id[t.c]};
            for (int k = 0; k < 3; ++k) ++edges[{v[k], v[(k + 1) % 3]}];
            volume += double(kit::dot(m.pos[t.a], kit::cross(m.pos[t.b], m.pos[t.c]))) / 6.0;
            // The smooth normals lean the same way as the face.
            const Vec n = kit::cross(m.pos[t.b] - m.pos[t.a], m.pos[t.c] - m.pos[t.a]);
            EXPECT_GT(kit::dot(n, m.nrm[t.a] + m.nrm[t.b] + m.nrm[t.c]), 0.0f);
        }
        int open = 0, doubled = 0;
        for (const auto& [e, n] : edges) {
            if (n != 1) ++doubled;
            const auto back = edges.find({e.second, e.first});
            if (back == edges.end() || back->second != 1) ++open;
        }
        EXPECT_EQ(open, 0);
        EXPECT_EQ(doubled, 0);
        EXPECT_GT(volume, 0.0);
        for (kit::Vec2 uv : m.uv) {
            EXPECT_GE(uv.x, 0.0f);
            EXPECT_LE(uv.x, 1.0f);
            EXPECT_GE(uv.y, 0.0f);
            EXPECT_LE(uv.y, 1.0f);
        }
    }
}

// Flat shapes face up, cover their rectangle and leave a hole open; a
// flipped shape faces the other way, its normals with it.
TEST(Kit, FlatShapesFaceUpAndLeaveTheirHolesOpen) {
    {
        Mesh down = kit::quad(10, 10, 2, 2);
        down.flip();
        for (const kit::Tri& t : down.tri) {
            EXPECT_LT(kit::cross(down.pos[t.b] - down.pos[t.a], down.pos[t.c] - down.pos[t.a]).z, 0.0f);
            EXPECT_LT(down.nrm[t.a].z, 0.0f);
        }
    }
    const float pi = kit::kPi;
    const struct {
        const char* name;
        Mesh mesh;
        float areaLo, areaHi;
    } cases[] = {
        {"quad", kit::quad(50, 30, 3, 2), 6000, 6000},
        {"wall with a doorway", kit::holedQuad(120, 100, 90, 8, 2), 48000 - pi * 8100, 48000 - 0.97f * pi * 8100},
        {"coarse doorway", kit::holedQuad(60, 40, 30, 2, 1), 9600 - pi * 900, 9600 - 0.85f * pi * 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double area = 0;
        for (const kit::Tri& t : c.mesh.tri) {
            const Vec n = kit::cross(c.mesh.pos[t.b] - c.mesh.pos[t.a], c.mesh.pos[t.c] - c.mesh.pos[t.a]);
            EXPECT_GT(n.z, 0.0f);
            EXPECT_NEAR(n.x, 0.0f, 1e-3f);
            area += 0.5 * double(n.z);
        }
        EXPECT_GE(area, c.areaLo - 1);
        EXPECT_LE(area, c.areaHi + 1);
    }
}

// A terrain cut into pieces keeps every face once, and each piece's own
// planar UVs cover its part of the ground from edge to edge, with the
// normals of the whole (no seam of light where pieces meet).
TEST(Kit, TerrainCutIntoPiecesKeepsItsFacesAndNormals) {
    const Mesh land = kit::heightfield(12, 8, {-600, -400}, {600, 400}, [](float x, float y) { return 40 * std::sin(x / 150) * std::cos(y / 90); });
    const auto pieceOf = [](Vec c) { return c.x < -200 ? 0 : (c.y > 100 ? 1 : 2); };
    std::vector<Mesh> pieces = kit::split(land, 3, pieceOf);
    ASSERT_EQ(pieces.size(), 3u);
    size_t faces = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k);
        Mesh& p = pieces[k];
        faces += p.faces();
        for (const kit::Tri& t : p.tri) EXPECT_EQ(pieceOf((p.pos[t.a] + p.pos[t.b] + p.pos[t.c]) * (1.0f / 3)), int(k));
        // Each vertex keeps the normal it has in the whole terrain.
        for (size_t v = 0; v < p.pos.size(); ++v) {
            size_t w = 0;
            while (w < land.pos.size() && kit::length(land.pos[w] - p.pos[v]) > 1e-3f) ++w;
            ASSERT_LT(w, land.pos.size());
            EXPECT_LT(kit::length(land.nrm[w] - p.nrm[v]), 1e-5f);
        }
        p.planarUv();
        float lo = 1, hi = 0;
        for (kit::Vec2 uv : p.uv) {
            lo = std::min({lo, uv.x, uv.y});
            hi = std::max({hi, uv.x, uv.y});
        }
        EXPECT_FLOAT_EQ(lo, 0.0f);
        EXPECT_FLOAT_EQ(hi, 1.0f);
    }
    EXPECT_EQ(faces, land.faces());
    EXPECT_THROW(kit::split(land, 2, pieceOf), std::out_of_range);
}

// UV layouts are for baking: no two faces of one shape share texels.
TEST(Kit, UvLayoutsDoNotOverlap) {
    std::vector<ShapeCase> shapes = closedShapes();
    shapes.push_back({"wall with a doorway", kit::holedQuad(120, 100, 90)});
    for (const ShapeCase& c : shapes) {
        SCOPED_TRACE(c.name);
        std::vector<int> owner(128 * 128, -1);
        int clashes = 0;
        for (size_t f = 0; f < c.mesh.tri.size(); ++f) {
            const kit::Tri t = c.mesh.tri[f];
            const kit::Vec2 a = c.mesh.uv[t.a], b = c.mesh.uv[t.b], d = c.mesh.uv[t.c];
            const float area = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
            if (std::fabs(area) < 1e-9f) continue;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const float px = (float(x) + 0.5f) / 128, py = (float(y) + 0.5f) / 128;
                    const float w0 = ((b.x - px) * (d.y - py) - (d.x - px) * (b.y - py)) / area;
                    const float w1 = ((d.x - px) * (a.y - py) - (a.x - px) * (d.y - py)) / area;
                    const float w2 = 1 - w0 - w1;
                    // Strictly inside, away from shared edges.
                    if (w0 < 0.02f || w1 < 0.02f || w2 < 0.02f) continue;
                    int& o = owner[size_t(y * 128 + x)];
                    if (o >= 0 && o != int(f)) ++clashes;
                    o = int(f);
                }
        }
        EXPECT_EQ(clashes, 0);
    }
}

// The side of a ball that faces a light comes out brighter than the side
// away from it, and a ball between a light and a floor shades the floor.
TEST(Kit, BakedLightFollowsTheLightsAndOccluders) {
    paint::Lighting L;
    L.sky = {0.1f, 0.1f, 0.1f};
    L.ground = {0.1f, 0.1f, 0.1f};
    L.lights.push_back({{400, 0, 0}, {1, 1, 1}, 1.5f, 800});
    paint::Baker b;
    std::vector<float> side(65536, 0);
    b.bake(kit::sphere(50, 24, 12), L, [&](const paint::Texel& t) {
        side[size_t(std::lround(t.v * 255)) * 256 + size_t(std::lround(t.u * 255))] = t.n.x;
        return paint::Surface{};
    });
    double lit = 0, dark = 0;
    int nl = 0, nd = 0;
    for (size_t i = 0; i < 65536; ++i) {
        if (side[i] > 0.8f) { lit += paint::luma(b.canvas.px[i]); ++nl; }
        if (side[i] < -0.8f) { dark += paint::luma(b.canvas.px[i]); ++nd; }
    }
    ASSERT_GT(nl, 100);
    ASSERT_GT(nd, 100);
    EXPECT_GT(lit / nl, 3 * (dark / nd));

    // A floor under a light, with a ball hanging between them over x < 0.
    paint::Lighting F;
    F.sky = F.ground = {0.05f, 0.05f, 0.05f};
    F.lights.push_back({{0, 0, 300}, {1, 1, 1}, 1.5f, 800});
    F.occluders.push_back(paint::Occluder::ball({-100, 0, 150}, 40));
    paint::Baker floor;
    floor.bake(kit::quad(200, 200, 8, 8), F, [](const paint::Texel&) { return paint::Surface{}; });
    // Texel x = (p.x + 200) / 400 * 255; y runs against world y. The point
    // under the ball, seen from the light, is at x = -200.
    const auto at = [&](float wx, float wy) {
        const int x = int(std::lround((wx + 200) / 400 * 255)), y = int(std::lround((200 - wy) / 400 * 255));
        return paint::luma(floor.canvas.at(x, y));
    };
    EXPECT_LT(at(-195, 0), 0.6f * at(195, 0));
    EXPECT_GT(at(0, 0), at(195, 195));   // nearer the light is brighter
}

// Pictures of at most 256 colours of the engine's 15-bit kind come back
// exactly from the quantizer; richer pictures stay close.
TEST(Kit, QuantizerKeepsTheEnginesColours) {
    forge::Canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            c.at(x, y) = {float((x / 32) * 4) / 31.0f, float((y / 32) * 4) / 31.0f, float(((x + y) / 128) % 4 * 8) / 31.0f};
    const paint::Indexed ix = paint::quantize(c, false);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = &ix.palette[3 * size_t(ix.pixels[size_t(y * 256 + x)])];
            const paint::Rgb want = c.at(x, y);
            wrong += (p[0] >> 3) != int(std::lround(want.r * 31)) || (p[1] >> 3) != int(std::lround(want.g * 31)) ||
                     (p[2] >> 3) != int(std::lround(want.b * 31));
        }
    EXPECT_EQ(wrong, 0);

    forge::Canvas rich(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            rich.at(x, y) = forge::hsv(float(x) / 256, 0.3f + 0.7f * float(y) / 256, 0.2f + 0.8f * paint::fbm2(float(x) / 32, float(y) / 32, 4, 3));
    const paint::Indexed rx = paint::quantize(rich);
    double err = 0;
    for (int i = 0; i < 65536; ++i) {
        const uint8_t* p = &rx.palette[3 * size_t(rx.pixels[size_t(i)])];
        const paint::Rgb w = rich.px[size_t(i)];
        err += std::fabs(p[0] / 255.0 - w.r) + std::fabs(p[1] / 255.0 - w.g) + std::fabs(p[2] / 255.0 - w.b);
    }
    EXPECT_LT(err / 65536 / 3, 0.04);
}

class KitSet : public ::testing::Test {
protected:
    void SetUp() override {
        pyx_setFatalThrows(true);
        old_ = std::filesystem::current_path();
        dir_ = testsupport::makeTempDir("kitset");
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        pyx_setFatalThrows(false);
    }
    std::string dir_;
    std::filesystem::path old_;
};

kit::Set smallSet(int frames) {
    kit::Set set({"scenes\\kit\\", "scenes\\kit\\kit.3ds", "scenes\\kit\\kit.tex", "", frames}, "ktst");
    set.bounds = {{-600, -600, -100}, {600, 600, 600}};
    set.material("metal", kit::PERSPECTIVE, "met");
    set.material("glow", kit::ADD, "glo");
    // Turns about a tilted axis away from its pivot, and one that travels.
    set.object("wheel", kit::torus(50, 10, 16, 6), "metal",
               kit::spin({100, 50, 80}, kit::rotY(0.6f) * kit::rotZ(0.3f), kit::normalize({1, 0.4f, 0.2f}), 0.07f));
    set.object("box", kit::bevelBox({20, 10, 5}, 2), "glow",
               kit::path({{0, 0, 0}, {200, 0, 50}, {200, 200, 100}, {-100, 100, 20}}, 180, true, kit::rotZ(0.4f)));
    set.object("blinker", kit::sphere(20, 8, 6), "metal", kit::blink({-150, 0, 40}, {1, 0, 0}, 0.0f, 1.4f, {40, 120}));
    // A lid on a hinge that flies open, with a knob turning on it; a flash
    // that comes in on a beat.
    const kit::PoseFn lid = kit::hinge({0, -200, 100}, {-40, -200, 100}, {0, 0, 1},
                                       [](int f) { return f < 150 ? 0.0f : std::min(1.5f, 0.2f * float(f - 150)); });
    set.object("lid", kit::box({40, 4, 40}), "metal", lid);
    set.object("knob", kit::cylinder(6, 10, 8), "metal", kit::attach(lid, kit::spin({20, -4, 0}, kit::rotX(1.2f), {0, 1, 0}, 0.05f)));
    set.object("flash", kit::quad(30, 30), "glow", kit::from(171, kit::still({0, 100, 300}, kit::rotX(0.5f)), {0, 0, -4000}));
    set.halo("spk");
    set.flare("spark", {}, {40, 1, 1, {0}, 1, true}, kit::from(171, kit::still({0, 100, 300}), {0, 0, -4000}));
    set.camera.add(0, frames / 2, kit::orbit({0, 0, 60}, 400, 120, 0, 2.0f, 50));
    set.camera.add(frames / 2, frames, kit::dolly({-300, -300, 300}, {-200, -400, 100}, {0, 0, 0}, {100, 50, 80}, 40));
    return set;
}

// What the kit describes is what the engine replays: every vertex and the
// camera stand where the kit's own poses put them, also right after a cut
// or the turn of a hinge; and an object that jumps (a flash coming in on a
// beat) jumps in the replay too, even where the keys are sparse.
TEST_F(KitSet, TheEngineReplaysTheSetsMotionExactly) {
    const int frames = 241;
    const int cut = frames / 2;
    const struct {
        int keyStep;
        std::vector<int> steps;
        const char* only;   // the one mesh to check, or null for all and the camera
    } cases[] = {
        {0, {0, 1, 37, 91, cut - 1, cut, cut + 1, 149, 151, 155, 169, 170, 171, 172, 200, frames - 1}, nullptr},
        {6, {150, 165, 168, 169, 170, 171, 172, 173, 174, 177, 180}, "flash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyStep);
        kit::Set set = smallSet(frames);
        set.keyStep = c.keyStep;
        forge::Output out;
        out.root = dir_ + "/" + std::to_string(c.keyStep);
        set.write(out);
        std::filesystem::current_path(out.root);
        pyx_setSceneFiles("scenes\\kit\\kit.3ds", "scenes\\kit\\kit.tex");
        std::snprintf(E.sectorTrack, sizeof E.sectorTrack, "NONE");
        SceneState scene{};
        SceneState* saved = S;
        const std::string failure = testsupport::fatalText([&] { pyx_loadScene(scene, "scenes\\kit\\kit.3ds"); });
        ASSERT_EQ(failure, "");
        ASSERT_EQ(scene.nbrframe, frames);
        ASSERT_EQ(scene.nbrmesh, 6);
        for (int f : c.steps) {
            SCOPED_TRACE(f);
            E.currentFrame = f;
            pyx_transformObjects();
            float worst = 0;
            for (int m = 0; m < scene.nbrmesh; ++m) {
                if (c.only && std::string(scene.mesh[m].name) != c.only) continue;
                const Mesh want = set.placed(scene.mesh[m].name, f);
                ASSERT_EQ(size_t(scene.mesh[m].nbrvertex), want.pos.size());
                for (int v = 0; v < scene.mesh[m].nbrvertex; ++v) {
                    const Vertex& got = scene.mesh[m].vertex[v];
                    const Vec w = want.pos[size_t(v)];
                    worst = std::max({worst, std::fabs(got.camX - w.x), std::fabs(got.camY + w.z), std::fabs(got.camZ - w.y)});
                }
            }
            EXPECT_LT(worst, 0.05f);
            // The flash's light comes in with it.
            ASSERT_EQ(scene.nbromni, 1);
            const OmniLight& spark = scene.omniLight[0];
            const float* at = scene.object[spark.object].framePos + 3 * f;
            const Vec want = f < 171 ? Vec{0, 0, -4000} : Vec{0, 100, 300};
            EXPECT_NEAR(spark.pos[0] + at[0], want.x, 0.05f);
            EXPECT_NEAR(spark.pos[1] + at[1], -want.z, 0.05f);
            EXPECT_NEAR(spark.pos[2] + at[2], want.y, 0.05f);
            if (c.only) continue;
            // The camera's eye and target.
            const kit::CamState cs = set.camera.at(f);
            const Camera& cam = scene.camera[0];
            const float* eye = scene.object[cam.object].framePos + 3 * f;
            const float* tgt = scene.object[scene.target[0].object].framePos + 3 * f;
            EXPECT_NEAR(cam.pos[0] + eye[0], cs.eye.x, 0.05f);
            EXPECT_NEAR(cam.pos[1] + eye[1], -cs.eye.z, 0.05f);
            EXPECT_NEAR(cam.pos[2] + eye[2], cs.eye.y, 0.05f);
            EXPECT_NEAR(scene.target[0].pos[0] + tgt[0], cs.target.x, 0.05f);
            EXPECT_NEAR(scene.target[0].pos[2] + tgt[2], cs.target.y, 0.05f);
            EXPECT_NEAR(cam.frameFov[f], cs.fov, 0.01f);
        }
        pyx_freeScene(scene);
        S = saved;
        std::filesystem::current_path(old_);
    }
}

// A camera that would leave its set, or stand on what it looks at, and an
// object and a light of one name are design errors the forge refuses.
TEST_F(KitSet, CamerasStayInTheirSet) {
    {
        kit::Set set = smallSet(100);
        set.bounds = {{-350, -350, -100}, {350, 350, 600}};   // the orbit's radius is 400
        forge::Output out;
        out.root = dir_ + "/a";
        EXPECT_THROW(set.write(out), std::logic_error);
    }
    {
        kit::Set set = smallSet(100);
        set.camera.entries.clear();
        set.camera.add(0, 100, kit::dolly({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 50));
        forge::Output out;
        out.root = dir_ + "/b";
        EXPECT_THROW(set.write(out), std::logic_error);
    }
    // Tracks are found by name: an object and a light may not share one.
    {
        kit::Set set = smallSet(100);
        EXPECT_THROW(set.flare("wheel", {}, {}), std::invalid_argument);
        set.flare("lamp", {}, {});
        EXPECT_THROW(set.object("lamp", kit::box({1, 1, 1}), "metal"), std::invalid_argument);
        EXPECT_THROW(set.flare("lamp", {}, {}), std::invalid_argument);
    }
    // Every shot kind keeps the subject in front of the eye.
    const kit::PoseFn mover = kit::path({{0, 0, 0}, {100, 0, 0}}, 50, false);
    const kit::Shot shots[] = {kit::establish({0, 0, 0}, {0, -500, 100}, {0, -200, 50}, 50),
                               kit::orbit({0, 0, 0}, 300, 50, 0, 6.28f, 50),
                               kit::flyThrough({{0, -300, 20}, {0, 0, 40}, {200, 200, 40}}, 60, 50),
                               kit::reveal({0, 0, 50}, {0, -300, 0}, {0, -300, 200}, 50),
                               kit::spiral({0, 0, 0}, {0, 0, 300}, 200, 120, 50, 150, 0, 9.0f, 50),
                               kit::track({{0, -300, 50}, {100, -200, 300}}, {{0, 0, 0}, {-500, 400, 200}}, 50),
                               kit::follow(mover, {0, -100, 30}, 50, 0, 50)};
    for (const kit::Shot& s : shots)
        for (float t = 0; t <= 1.0f; t += 0.05f) EXPECT_GT(kit::length(s(t).target - s(t).eye), 10.0f) << t;
}

}  // namespace
