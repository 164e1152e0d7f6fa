// heads.cpp: the displacement-head part's scene: a chrome head of our own
// design, turned round a profile and pushed into shape (brow, sockets, nose,
// cheekbones, mouth, chin), its grooves darkened in its texture and the
// studio's highlights added over it, with glowing eyes, a riveted collar, cables into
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
float pair(float a, float z, float a0, float z0, float wa, float wz, float h) {
    return bump(a, z, a0, z0, wa, wz, h) + bump(a, z, -a0, z0, wa, wz, h);
}

constexpr float kTop = 236;   // the head's height, chin to crown

// How far the face's features push the head out (in) at angle a (0 the
// front) and height z (0 the chin, 1 the crown). Large and deep enough to
// register at 320 x 240, with the grooves the texture darkens.
float features(float a, float z) {
    float d = 0;
    d += bump(a, z, 0, 0.52f, 0.07f, 0.09f, 12);          // the bridge of the nose
    d += bump(a, z, 0, 0.435f, 0.1f, 0.045f, 18);         // the nose
    d += bump(a, z, 0, 0.405f, 0.065f, 0.025f, 7);        // its tip
    d += pair(a, z, 0.11f, 0.395f, 0.06f, 0.022f, 6);     // the wings of the nostrils
    d -= bump(a, z, 0, 0.368f, 0.1f, 0.012f, 4);          // under the nose
    d -= pair(a, z, 0.34f, 0.585f, 0.17f, 0.055f, 19);    // the eye sockets
    d += pair(a, z, 0.3f, 0.68f, 0.32f, 0.03f, 12);       // the brow ridges
    d += pair(a, z, 0.7f, 0.475f, 0.2f, 0.06f, 12);       // cheekbones
    d -= pair(a, z, 0.5f, 0.33f, 0.22f, 0.07f, 9);        // hollow cheeks
    d += bump(a, z, 0, 0.315f, 0.2f, 0.018f, 7);          // the upper lip
    d += bump(a, z, 0, 0.255f, 0.17f, 0.02f, 7);          // the lower lip
    d -= bump(a, z, 0, 0.285f, 0.25f, 0.01f, 8);          // the line of the mouth
    d -= bump(a, z, 0, 0.205f, 0.16f, 0.02f, 5);          // under the lip
    d += bump(a, z, 0, 0.12f, 0.24f, 0.06f, 14);          // the chin
    d += pair(a, z, 1.57f, 0.55f, 0.12f, 0.1f, 9);        // the ears
    return d;
}

// A groove's depth for the texture: 1 where the surface is flat or bulges,
// towards 0 in a valley (the line of the mouth, the nostrils, the sockets).
float openness(float a, float z, float radius) {
    const float ha = 0.03f, hz = 0.012f, da = radius * ha, dz = kTop * hz, d = features(a, z);
    const float lap = (features(a + ha, z) + features(a - ha, z) - 2 * d) / (da * da) + (features(a, z + hz) + features(a, z - hz) - 2 * d) / (dz * dz);
    return 1 / (1 + 2.5f * std::max(0.0f, lap));
}

}  // namespace

void writeHeadsScene(Output& out) {
    const int frames = 1344;
    Set set({"scenes\\cquche\\", "scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", "", frames}, "cquc");
    set.cardCompact = true;
    set.bounds = {{-700, -700, -300}, {700, 700, 700}};
    paint::Lighting& L = set.lighting;
    L.lights.push_back({{-260, -300, 320}, hex(0xa0e0ff), 1.6f, 600});
    L.lights.push_back({{300, 100, 120}, hex(0xff50c0), 1.2f, 500});
    L.sky = hex(0x202838);
    L.ground = hex(0x100810);
    L.eye = {0, -520, 140};

    set.material("chrome", TEXTURE_ENV, "face", "env");
    set.material("collar", PERSPECTIVE, "coll");
    set.material("cables", PERSPECTIVE, "cabl");
    set.material("eyes", ADD, "eye");
    set.material("halo", ADD, "ring");
    set.material("plinth", PERSPECTIVE, "plin");
    set.texture("env").canvas = paint::highlightEnvironment(hex(0xe8f8ff), hex(0xff60d0), hex(0x6090c0), 13);

    // The head: a profile from the chin to the crown turned round, narrower
    // across than front to back, the features pushed out of it. The rows
    // and the columns crowd round the face, where the detail is.
    const float top = kTop;
    const std::vector<Vec> pr = {{0, 0, 0}, {26, 0, 5}, {44, 0, 22}, {56, 0, 52}, {66, 0, 92}, {73, 0, 132}, {75, 0, 168}, {71, 0, 200}, {57, 0, 222}, {33, 0, 233}, {0, 0, 236}};
    Mesh head = surface(40, 24, [&](float u, float v) {
        const float s = 2 * u - 1, a = kPi * s * (0.42f + 0.58f * s * s);
        const Vec p = spline(pr, v + 0.08f * std::sin(2 * kPi * v));
        const float z = p.z / top;
        float k = 0.8f + 0.2f * std::fabs(std::cos(a));
        k -= 0.08f * std::pow(std::max(0.0f, std::cos(a)), 4.0f) * paint::smoothstep(0.25f, 0.55f, z);
        const float r = (v <= 0 || v >= 1) ? 0.0f : p.x * k + features(a, z) * paint::smoothstep(0.0f, 0.08f, z);
        return Vec{r * std::sin(a), -r * std::cos(a), p.z};
    });
    head.move({0, 0, 60});
    const PoseFn look = turn({0, 0, 0}, {}, {0, 0, 1}, [](int f) { return 0.5f * std::sin(float(f) * 0.0047f) + 0.15f * std::sin(float(f) * 0.013f); });
    // Polished dark metal with the light baked in and its grooves dark; the
    // reflection adds its highlights over it.
    set.object("head", head, "chrome", look).bake([&](const Texel& t) {
        const float a = std::atan2(t.p.x, -t.p.y), z = (t.p.z - 60) / top;
        Surface s;
        const float open = openness(a, z, std::max(20.0f, std::hypot(t.p.x, t.p.y)));
        s.albedo = mix(hex(0x3c4a5c), hex(0x687a8e), paint::fbm2(a * 3, z * 6, 3, 3)) * open;
        s.cavity = open;
        s.gloss = 0.5f;
        return s;
    });

    // Eyes glowing in the sockets.
    {
        Mesh eyes;
        for (int s = -1; s <= 1; s += 2) {
            const float a = 0.34f * float(s);
            Mesh e = sphere(11, 10, 6);
            e.move({48 * std::sin(a), -48 * std::cos(a), 60 + 0.585f * top});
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
        Mesh collar = lathe({{40, 20}, {70, 20}, {96, 40}, {100, 62}, {80, 70}, {56, 76}, {40, 78}, {40, 20}}, 24);
        set.object("collar", collar, "collar", look).bake([&](const Texel& t) {
            const paint::Palette iron = paint::palette({0x100808, 0x302020, 0x604040, 0xa08070, 0xe0c0a0});
            Surface s = paint::panels(t.u * 14, t.v * 2, iron, 21);
            return paint::wear(s, t.u * 8, t.v * 2, 0.5f, 23);
        });
        Mesh plinth = lathe({{120, -300}, {120, -40}, {140, -30}, {140, 0}, {110, 20}, {0, 20}}, 24);
        set.object("plinth", plinth, "plinth").bake([&](const Texel& t) {
            const paint::Palette stone = paint::palette({0x080610, 0x1c1828, 0x3a3450, 0x6a6080, 0xa8a0c0});
            Surface s = paint::stone(t.u * 6, t.p.z / 80, stone, 31);
            if (std::fabs(t.p.z + 30) < 4) s.emit = hex(0x4020a0);   // a lit groove
            return s;
        });
    }
    // A ring of light standing behind the head, turning.
    {
        Mesh ring = torus(200, 10, 40, 4);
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
