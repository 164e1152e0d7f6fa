// heads.cpp: the displacement-head part's scene: a chrome head of our own
// design, turned on a lathe and pushed into shape (brow, sockets, nose,
// cheekbones, mouth, chin), with glowing eyes, a riveted collar, cables into
// its skull and a turning ring of light behind it. It is drawn over the warped
// background of the part, so it has no room of its own: the camera swings
// round it and breathes in and out.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

namespace {

// A bump of height h centred on (a, z) in (angle, height) with widths wa, wz.
float bump(float a, float z, float a0, float z0, float wa, float wz, float h) {
    const float da = (a - a0) / wa, dz = (z - z0) / wz;
    return h * std::exp(-(da * da + dz * dz));
}

}  // namespace

void writeHeadsScene(Output& out) {
    const int frames = 1344;
    Set set({"scenes\\cquche\\", "scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", "", frames}, "cquc");
    set.cardSize = 128;
    set.bounds = {{-700, -700, -300}, {700, 700, 700}};
    paint::Lighting& L = set.lighting;
    L.lights.push_back({{-260, -300, 320}, hex(0xa0e0ff), 1.6f, 600});
    L.lights.push_back({{300, 100, 120}, hex(0xff50c0), 1.2f, 500});
    L.sky = hex(0x202838);
    L.ground = hex(0x100810);
    L.eye = {0, -520, 140};

    set.material("chrome", ENV, "env");
    set.material("collar", PERSPECTIVE, "coll");
    set.material("cables", PERSPECTIVE, "cabl");
    set.material("eyes", ADD, "eye");
    set.material("halo", ADD, "ring");
    set.material("plinth", PERSPECTIVE, "plin");
    set.texture("env").canvas = paint::studioEnvironment(hex(0x584050), hex(0x70a8d0), hex(0xf0fcff), hex(0xff50c0), 13);

    // The head: a lathe profile from the chin to the crown, then features.
    // Angle 0 faces -y, the front.
    const float top = 230;
    std::vector<Vec2> prof;
    const std::vector<Vec> pr = {{0, 0, 0}, {26, 0, 5}, {44, 0, 22}, {56, 0, 52}, {66, 0, 92}, {73, 0, 132}, {75, 0, 168}, {71, 0, 200}, {57, 0, 222}, {33, 0, 233}, {0, 0, 236}};
    for (int k = 0; k <= 22; ++k) {
        const Vec p = spline(pr, float(k) / 22);
        prof.push_back({k == 0 || k == 22 ? 0.0f : p.x, p.z});
    }
    Mesh head = lathe(prof, 40);
    for (Vec& p : head.pos) {
        // Narrower across than front to back, a flatter face.
        const float a = std::atan2(p.x, -p.y), z = p.z / top;
        const float r = std::hypot(p.x, p.y);
        if (r < 1e-3f) continue;
        float k = 0.8f + 0.2f * std::fabs(std::cos(a));
        k -= 0.08f * std::pow(std::max(0.0f, std::cos(a)), 4.0f) * paint::smoothstep(0.25f, 0.55f, z);
        float d = 0;
        d += bump(a, z, 0, 0.47f, 0.13f, 0.11f, 26);        // nose
        d += bump(a, z, 0, 0.38f, 0.09f, 0.035f, 8);        // its tip
        d -= bump(a, z, 0.38f, 0.6f, 0.2f, 0.06f, 20);      // sockets
        d -= bump(a, z, -0.38f, 0.6f, 0.2f, 0.06f, 20);
        d += bump(a, z, 0.3f, 0.7f, 0.38f, 0.04f, 13);      // brow
        d += bump(a, z, -0.3f, 0.7f, 0.38f, 0.04f, 13);
        d += bump(a, z, 0.72f, 0.47f, 0.22f, 0.06f, 11);    // cheekbones
        d += bump(a, z, -0.72f, 0.47f, 0.22f, 0.06f, 11);
        d -= bump(a, z, 0.5f, 0.33f, 0.25f, 0.08f, 8);      // hollow cheeks
        d -= bump(a, z, -0.5f, 0.33f, 0.25f, 0.08f, 8);
        d += bump(a, z, 0, 0.3f, 0.22f, 0.03f, 6);          // lips
        d -= bump(a, z, 0, 0.265f, 0.26f, 0.012f, 7);       // the line of the mouth
        d += bump(a, z, 0, 0.12f, 0.26f, 0.07f, 14);        // chin
        d += bump(a, z, 1.57f, 0.55f, 0.12f, 0.1f, 8);      // ears
        d += bump(a, z, -1.57f, 0.55f, 0.12f, 0.1f, 8);
        const float nr = r * k + d;
        p.x = p.x / r * nr;
        p.y = p.y / r * nr;
    }
    head.smoothNormals();
    head.move({0, 0, 60});
    const PoseFn look = turn({0, 0, 0}, {}, {0, 0, 1}, [](int f) { return 0.5f * std::sin(float(f) * 0.0047f) + 0.15f * std::sin(float(f) * 0.013f); });
    set.object("head", head, "chrome", look);

    // Eyes glowing in the sockets.
    {
        Mesh eyes;
        for (int s = -1; s <= 1; s += 2) {
            const float a = 0.36f * float(s);
            Mesh e = sphere(11, 10, 6);
            e.move({54 * std::sin(a), -54 * std::cos(a) - 4, 60 + 0.6f * top});
            e.fitUv({0, 0, 1, 1});
            eyes.add(e);
        }
        set.object("eyes", eyes, "eyes", look).bake([&](const Texel& t) {
            Surface s;
            s.albedo = {0, 0, 0};
            const float n = paint::fbm2(t.u * 10, t.v * 10, 3, 5);
            s.emit = mix(hex(0x401000), hex(0xff6020), n) * (0.6f + 0.6f * paint::smoothstep(0.3f, 0.6f, t.v));
            return s;
        });
    }
    // Cables from the back of the skull down into the collar.
    {
        Mesh cables;
        for (int k = 0; k < 5; ++k) {
            const float a = kPi + (float(k) - 2) * 0.32f;
            const Vec top3{70 * std::sin(a), -70 * std::cos(a), 60 + 0.78f * top};
            const Vec out3{110 * std::sin(a), -110 * std::cos(a), 60 + 0.5f * top};
            const Vec low{78 * std::sin(a), -78 * std::cos(a), 30};
            Mesh c = sweep(circleSection(5, 6), {top3, (top3 + out3) * 0.5f + Vec{0, 0, 20}, out3, low, low - Vec{0, 0, 40}});
            c.fitUv({float(k) / 5, 0, float(k + 1) / 5, 1});
            cables.add(c);
        }
        set.object("cables", cables, "cables", look).bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 4, t.v * 40, paint::palette({0x050505, 0x202020, 0x404448, 0x808890}), 7);
            if (std::fmod(t.v * 40, 1.0f) < 0.15f) s.cavity = 0.3f;   // ribbed sleeves
            return s;
        });
    }
    // The collar: a riveted ring round the neck, and the plinth under it.
    {
        Mesh collar = lathe({{40, 20}, {70, 20}, {96, 40}, {100, 62}, {80, 70}, {56, 76}, {40, 78}, {40, 20}}, 28);
        set.object("collar", collar, "collar", look).bake([&](const Texel& t) {
            const paint::Palette iron = paint::palette({0x100808, 0x302020, 0x604040, 0xa08070, 0xe0c0a0});
            Surface s = paint::panels(t.u * 14, t.v * 2, iron, 21);
            return paint::wear(s, t.u * 8, t.v * 2, 0.5f, 23);
        });
        Mesh plinth = lathe({{0, -300}, {120, -300}, {120, -40}, {140, -30}, {140, 0}, {110, 20}, {0, 20}}, 24);
        set.object("plinth", plinth, "plinth").bake([&](const Texel& t) {
            const paint::Palette stone = paint::palette({0x080610, 0x1c1828, 0x3a3450, 0x6a6080, 0xa8a0c0});
            Surface s = paint::stone(t.u * 6, t.p.z / 80, stone, 31);
            if (std::fabs(t.p.z + 30) < 4) s.emit = hex(0x4020a0);   // a lit groove
            return s;
        });
    }
    // A ring of light standing behind the head, turning.
    {
        Mesh ring = torus(200, 10, 48, 4);
        ring.scale({1, 1, 0.25f});
        set.object("halo", ring, "halo", spin({0, 160, 60 + 0.55f * top}, rotX(kPi / 2), {0, 1, 0}, 0.004f)).bake([&](const Texel& t) {
            Surface s;
            s.albedo = {0, 0, 0};
            const float seg = std::fmod(t.u * 24, 1.0f);
            s.emit = mix(hex(0x300838), hex(0xff50d0), seg < 0.6f ? 1.0f : 0.15f) * (0.5f + 0.5f * paint::fbm2(t.u * 60, t.v * 4, 2, 3));
            return s;
        });
    }

    // The camera: in from three-quarters, a swing across the face, a rise, a low look up.
    const Vec face{0, 0, 60 + 0.55f * top};
    set.camera.add(0, 420, establish(face, {-360, -520, 300}, {-220, -380, 220}, 46));
    set.camera.add(420, 900, orbit(face, 420, 20, -0.6f, 0.7f, 44, 360, 60));
    set.camera.add(900, frames, orbit(face, 380, -60, 0.9f, -0.3f, 48, 460, 120));
    set.write(out);
}

}  // namespace forge
