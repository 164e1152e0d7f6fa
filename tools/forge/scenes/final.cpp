// final.cpp: the final part's scene: the reactor hall, the show's climax. A
// round hall of ribbed steel under a low dome; at its centre the core, a
// column of blue energy held by ribs in a stack of turning containment rings,
// crowned by a blazing cap; eight pylons round it feed it through curved
// conduits, each with a lamp at its top; a catwalk rings the core half-way
// up. The camera comes in low, circles, threads between the pylons, whips
// round the core ever closer, one shot to each pattern of the music, and
// spirals up the column; on the module's closing hit it cuts wide as the
// core and the crown blaze.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

namespace {
constexpr float kHallRadius = 600, kHallHeight = 720;
constexpr int kPylons = 8;
constexpr float kPylonRadius = 420, kPylonHeight = 380;
// The music: one pattern every 7.68 s (537.6 steps); the closing hit lands
// on the seventh, and the part fades to black six rows later. The module
// starts with the part's first step; a pattern is seen a step or two after
// it begins (the status is polled once a frame).
constexpr int pattern(int n) { return int(537.6f * float(n)) + 2; }
constexpr int kHit = pattern(6);
const Vec kAway{0, 0, -20000};   // where the hit's lights wait, far under the floor

// n copies of a lathe piece spanning 1/n of a turn each, turned into place;
// they share one UV layout.
Mesh sectors(const std::vector<Vec2>& profile, int n, int cellsAround) {
    Mesh all;
    for (int k = 0; k < n; ++k) {
        Mesh m = lathe(profile, cellsAround, 1.0f / float(n));
        all.add(m.rotate(rotZ(float(k) * 2 * kPi / float(n))));
    }
    return all;
}
}  // namespace

void writeFinalScene(Output& out) {
    const int frames = 3405;
    Set set({"scenes\\final2\\", "scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", "scenes\\final2\\final2cc.gpk", frames},
            "fin2");
    set.cardCompact = true;   // held beside the module-2 scenes the card never frees
    set.bounds = {{-kHallRadius, -kHallRadius, 20}, {kHallRadius, kHallRadius, kHallHeight - 40}, kHallRadius, {0, 0, 330}};
    paint::Lighting& L = set.lighting;
    L.lights.push_back({{0, 0, 300}, hex(0x70c0ff), 2.4f, 420});
    L.lights.push_back({{0, 0, 640}, hex(0xc0e8ff), 1.6f, 300});
    for (int k = 0; k < kPylons; ++k) {
        const float a = float(k) * 2 * kPi / kPylons;
        L.lights.push_back({{kPylonRadius * std::cos(a), kPylonRadius * std::sin(a), kPylonHeight + 30}, hex(0xffa040), 0.8f, 160});
    }
    L.sky = hex(0x101830);
    L.ground = hex(0x060408);
    L.eye = {0, -450, 260};
    L.shadows = false;

    const paint::Palette steel = paint::palette({0x06080e, 0x1a2234, 0x344058, 0x66748c, 0xb0bccc});
    const paint::Palette dark = paint::palette({0x040406, 0x101218, 0x22242c, 0x40424c, 0x707480});
    const paint::Palette brass = paint::palette({0x100802, 0x40280a, 0x8a6020, 0xd0a040, 0xfff0b0});

    set.material("hall", PERSPECTIVE, "hall");
    set.material("floor", PERSPECTIVE, "flor");
    set.material("core", PERSPECTIVE, "core");
    set.material("pylons", PERSPECTIVE, "pyln");
    set.material("conduits", AFFINE, "cond");
    set.material("catwalk", PERSPECTIVE, "walk");
    set.material("energy", ADD, "nrg");
    set.material("rings", ENV, "env");
    set.texture("env").canvas = paint::studioEnvironment(hex(0x100818), hex(0x102040), hex(0x80d0ff), hex(0xffa040), 21);
    set.halo("hcor") = paint::haloPicture(hex(0x90d0ff), hex(0x4080ff), 14, 5);
    set.halo("lamp") = paint::haloPicture(hex(0xffa040), hex(0xff6010), 6, 8);
    set.halo("lmp2") = paint::haloPicture(hex(0xffd080), hex(0xff8020), 10, 9);

    // The hall: walls of ribbed panels with light bands, a low dome.
    {
        const Mesh hall = sectors({{0, kHallHeight}, {220, kHallHeight}, {420, kHallHeight - 10}, {530, 690}, {kHallRadius, 630},
                                   {kHallRadius, 470}, {kHallRadius, 320}, {kHallRadius, 160}, {kHallRadius, 0}},
                                  8, 4);
        set.object("hall", hall, "hall").bake([&](const Texel& t) {
            const float a = std::atan2(t.p.y, t.p.x) / (2 * kPi) * 8 + 8, z = t.p.z;
            const float r = std::hypot(t.p.x, t.p.y);
            Surface s;
            if (r > kHallRadius - 5) {
                s = paint::panels(a * 4, z / 80, steel, 3, true);
                const float rib = std::fabs(std::fmod(a * 4, 1.0f) - 0.5f);
                if (rib > 0.46f) { s.albedo = dark.at(0.6f); s.gloss = 0.6f; }
                for (float band : {140.0f, 420.0f})
                    if (std::fabs(z - band) < 6) { s.albedo = hex(0x102030); s.emit = hex(0x40a0ff) * (std::fabs(z - band) < 3 ? 1.0f : 0.4f); }
                if (z < 40) s = paint::decal(s, a * 12, z / 12, 0, 10.0f / 12, 400, 34.0f / 12, 0, hex(0x100a04), brass.at(0.7f));
            } else {
                s = paint::panels(a * 3, r / 70, dark, 5, true);
                if (std::fabs(std::fmod(r, 140.0f) - 70) < 4) s.emit = hex(0x3070c0) * 0.6f;
            }
            return paint::wear(s, a, z / 120 + r / 200, 0.4f, 7);
        });
    }
    // The floor: dark plates with glowing lines running to the core.
    {
        const Mesh floor = sectors({{kHallRadius, 0}, {450, 0}, {300, 0}, {150, 0}, {0, 0}}, 8, 4);
        set.object("floor", floor, "floor").bake([&](const Texel& t) {
            const float r = std::hypot(t.p.x, t.p.y), a = std::atan2(t.p.y, t.p.x) / (2 * kPi) * 8 + 8;
            Surface s = paint::tiles(a * (1 + std::floor(r / 100)), r / 100, dark, 0.03f, 11);
            const float spoke = std::fabs(std::fmod(a, 1.0f) - 0.5f) * r * 2 * kPi / 8;
            if (spoke < 4 && r > 140) { s.albedo = hex(0x0a1420); s.emit = hex(0x2080ff) * (spoke < 2 ? 0.9f : 0.35f); }
            if (std::fabs(r - 150) < 6) s = paint::decal(s, a * 4, r / 40, 0, 144.0f / 40, 600, 156.0f / 40, 0, hex(0x100804), brass.at(0.7f));
            return paint::wear(s, t.p.x / 200, t.p.y / 200, 0.5f, 13);
        });
    }
    // The core: base and crown of heavy metal, the energy column between,
    // four slender glowing rods holding it (they never hide the column) and
    // a stack of containment rings. The crown is lit from within: vents of
    // light round its band, its underside glowing with the column.
    {
        Mesh base = lathe({{0, 0}, {150, 0}, {150, 30}, {120, 40}, {100, 90}, {80, 110}, {80, 130}, {0, 130}}, 20);
        base.fitUv({0, 0, 1, 0.45f});
        Mesh crown = lathe({{0, 470}, {80, 470}, {80, 490}, {110, 520}, {110, 560}, {70, 600}, {40, 620}, {0, 626}}, 20);
        crown.fitUv({0, 0.45f, 1, 0.9f});
        base.add(crown);
        for (int k = 0; k < 4; ++k) {
            Mesh rod = cylinder(3.5f, 350, 6, false);
            rod.move({76, 0, 122}).rotate(rotZ(float(k) * kPi / 2 + kPi / 4));
            rod.fitUv({float(k) / 4, 0.9f, float(k + 1) / 4, 1});
            base.add(rod);
        }
        set.object("core", base, "core").bake([&](const Texel& t) {
            const float a = std::atan2(t.p.y, t.p.x), z = t.p.z, r = std::hypot(t.p.x, t.p.y);
            Surface s = paint::panels(a / (2 * kPi) * 16 + 8, z / 40, steel, 17, true);
            if (t.v > 0.9f) {   // the rods: dark metal ringed with light
                s = paint::metal(z / 60, a, steel, 19);
                const float band = std::fabs(std::fmod(z + 1000, 44.0f) - 22);
                s.emit = hex(0x60c8ff) * (band < 6 ? 1.0f : 0.25f);
                return s;
            }
            if (std::fabs(z - 20) < 8) s = paint::decal(s, a * 1.04f, z / 144, -4, 12.0f / 144, 4, 28.0f / 144, 0, hex(0x100804), brass.at(0.75f));
            if (z > 460) {
                // The crown: seams of light between its plates, a band of
                // slit vents round its middle, the underside and the rims lit
                // by the column, a hot eye at the top.
                s.albedo = s.albedo * 1.6f;
                const float su = std::fmod(a / (2 * kPi) * 16 + 16, 1.0f), sv = std::fmod(z / 40, 1.0f);
                const float seam = std::min({su, 1 - su, sv, 1 - sv});
                s.emit = hex(0x3890ff) * (0.55f * paint::smoothstep(0.05f, 0.01f, seam));
                if (std::fabs(z - 540) < 14) {
                    const float cell = std::fmod(a / (2 * kPi) * 48 + 48, 1.0f);
                    const float slit = paint::smoothstep(0.3f, 0.1f, std::fabs(cell - 0.5f)) * paint::smoothstep(12, 6, std::fabs(z - 540));
                    s.albedo = mix(steel.at(0.55f), hex(0x0a1830), slit);
                    s.emit = mix(hex(0x2060c0) * 0.35f, hex(0x90dcff), slit);
                }
                if (t.n.z < -0.3f) s.emit = s.emit + hex(0x2870d0) * (0.25f + 0.6f * paint::smoothstep(110, 60, r));
                if (std::fabs(z - 490) < 2.5f || std::fabs(z - 560) < 2) s.emit = s.emit + hex(0x80d8ff) * 0.8f;
                if (r < 34 && z > 610) s.emit = s.emit + hex(0xe0f4ff) * paint::smoothstep(34, 8, r);
            }
            return paint::wear(s, a, z / 90, 0.35f, 23);
        });
        Mesh column = cylinder(62, 340, 16, false, 6);
        column.move({0, 0, 130});
        set.object("energy", column, "energy", spin({}, {}, {0, 0, 1}, 0.09f));
        Mesh inner = cylinder(40, 340, 12, false, 6);
        inner.move({0, 0, 130});
        set.object("energy2", inner, "energy", spin({}, {}, {0, 0, 1}, -0.13f));
        // On the hit the column swells: a wider sheath of the same light.
        // (The columns are in six bands each: up close, the affine fill of
        // one tall face would bend the bolts far from where the card, which
        // draws in perspective, puts them.)
        Mesh sheath = cylinder(88, 360, 16, false, 6);
        sheath.move({0, 0, 120});
        set.object("sheath", sheath, "energy", from(kHit, spin({}, {}, {0, 0, 1}, 0.16f), kAway));
        for (int k = 0; k < 5; ++k) {
            const float z = 170 + float(k) * 70;
            Mesh ring = torus(92 + float(k % 2) * 14, 5, 20, 4);
            const Vec axis = k % 2 ? Vec{1, 0.3f, 0} : Vec{0.2f, 1, 0};
            const float speed = (k % 2 ? 1.0f : -1.0f) * (0.012f + 0.004f * float(k));
            set.object("ring" + std::to_string(k), ring, "rings",
                       turn({0, 0, z}, {}, axis, [=](int f) { return 0.35f * std::sin(speed * float(f)); }));
        }
        forge::Canvas& e = set.texture("nrg").canvas;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const float u = float(x) / 256, v = float(y) / 256;
                const float streak = paint::fbm2(u * 8, v * 2, 4, 31, 8);
                const float bolt = std::exp(-std::pow((std::fmod(u * 6 + 2 * paint::fbm2(u * 3, v * 6, 3, 33, 3), 1.0f) - 0.5f) * 9, 2.0f));
                const Rgb c = hex(0x1040a0) * (0.3f + 0.6f * streak) + hex(0x80d8ff) * bolt * (0.5f + 0.6f * streak);
                e.at(x, y) = paint::clamp01(c);
            }
    }
    // The pylons and their conduits to the core.
    {
        Mesh pylons, conduits;
        for (int k = 0; k < kPylons; ++k) {
            const float a = float(k) * 2 * kPi / kPylons;
            const Vec at{kPylonRadius * std::cos(a), kPylonRadius * std::sin(a), 0};
            Mesh p = lathe({{0, 0}, {44, 0}, {44, 24}, {30, 40}, {24, 300}, {34, 320}, {34, 360}, {18, kPylonHeight}, {0, kPylonHeight}}, 8);
            pylons.add(p.move(at));
            const Vec top{at.x, at.y, 330};
            const Vec mid{at.x * 0.55f, at.y * 0.55f, 420};
            const Vec end{at.x * 0.21f, at.y * 0.21f, 300};
            Mesh c = sweep(circleSection(7, 8), {top, lerp(top, mid, 0.5f) + Vec{0, 0, 40}, mid, lerp(mid, end, 0.5f) + Vec{0, 0, 20}, end});
            conduits.add(c);
        }
        set.object("pylons", pylons, "pylons").bake([&](const Texel& t) {
            const float a = std::atan2(t.p.y, t.p.x), z = t.p.z;
            Surface s = paint::panels(t.u * 6, z / 50, steel, 37, true);
            if (z > 310 && z < 350) s = paint::decal(s, (a * 100 + z) / 12, z / 12, -100, 310.0f / 12, 100, 350.0f / 12, 0, hex(0x100804), brass.at(0.8f));
            if (std::fabs(z - 200) < 3) s.emit = hex(0xffa040) * 0.8f;
            return paint::wear(s, t.u * 3, z / 100, 0.45f, 41);
        });
        set.object("conduits", conduits, "conduits").bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 3, t.v * 8, brass, 43);
            if (std::fmod(t.v * 40, 1.0f) < 0.12f) { s.albedo = dark.at(0.3f); s.cavity = 0.4f; }
            return paint::wear(s, t.u * 4, t.v * 4, 0.4f, 47);
        });
        for (int k = 0; k < kPylons; ++k) {
            const float a = float(k) * 2 * kPi / kPylons;
            set.flare("lamp" + std::to_string(k), {kPylonRadius * std::cos(a), kPylonRadius * std::sin(a), kPylonHeight + 14},
                      {40, 1, 1, {1, 1, 2, 1}, 3 + k % 3, true});
        }
    }
    // The catwalk round the core, with its railing.
    {
        Mesh walk = lathe({{270, 246}, {230, 246}, {190, 246}}, 24);
        Mesh under = lathe({{190, 240}, {270, 240}}, 24);
        Mesh rail = torus(268, 2.5f, 32, 4);
        rail.move({0, 0, 272});
        walk.fitUv({0, 0, 1, 0.5f});
        under.fitUv({0, 0.5f, 1, 0.8f});
        rail.fitUv({0, 0.8f, 1, 1});
        walk.add(under).add(rail);
        set.object("catwalk", walk, "catwalk").bake([&](const Texel& t) {
            const float a = std::atan2(t.p.y, t.p.x) / (2 * kPi) + 0.5f, r = std::hypot(t.p.x, t.p.y);
            Surface s = paint::grating(a * 120, r / 10, dark, 0.14f);
            if (t.v > 0.8f) s = paint::metal(a * 20, t.v, brass, 53);
            if (t.v > 0.5f && t.v <= 0.8f) {   // the underside: plates and a ring of downlights
                s = paint::panels(a * 48, (r - 190) / 40, steel, 57, true);
                const float lamp = std::hypot(std::fmod(a * 48, 1.0f) - 0.5f, (r - 230) / 40);
                s.emit = hex(0xffc080) * std::exp(-lamp * lamp * 60) + hex(0x203050) * 0.4f;
            }
            return paint::wear(s, a * 8, r / 40, 0.4f, 59);
        });
    }
    set.flare("crown", {0, 0, 650}, {170, 1, 1, {0}, 1, true});
    set.flare("heart", {0, 0, 300}, {110, 1.2f, 0.7f, {0}, 1, true});
    // The camera, faster and closer as the music builds, cutting with its
    // patterns; the last spirals up the column, and the hit cuts wide, the
    // column clear between two pylons.
    const float between = kPi / kPylons;   // half-way between two pylons
    const Vec wide{470 * std::sin(between), -470 * std::cos(between), 250};
    set.camera.add(0, pattern(1), establish({0, 0, 300}, {-470, -200, 80}, {-40, -300, 200}, 60));
    set.camera.add(pattern(1), pattern(2), orbit({0, 0, 280}, 430, -120, 0.1f, 1.9f, 55, 360, 40));
    set.camera.add(pattern(2), pattern(3), glide({{300, 90, 120}, {60, 380, 200}, {-330, 140, 150}, {-300, -260, 260}}, {0, 0, 320}, 55));
    set.camera.add(pattern(3), pattern(4), orbit({0, 0, 330}, 330, 80, 4.0f, 8.2f, 50, 240, -20));
    set.camera.add(pattern(4), pattern(5), orbit({0, 0, 300}, 250, 240, 8.6f, 13.6f, 62, 300, 130));
    set.camera.add(pattern(5), kHit, spiral({0, 0, 260}, {0, 0, 400}, 340, 300, 190, 140, 13.6f, 17.4f, 60));
    set.camera.add(kHit, frames, dolly(wide, wide * 1.12f + Vec{0, 0, -55}, {0, 0, 440}, {0, 0, 455}, 64));

    // The hit: the crown and the heart of the column flare over the whole
    // frame, the lights standing just before them on the line to the eye so
    // that they are drawn over everything.
    set.halo("brst") = paint::haloPicture(hex(0xd8f0ff), hex(0x5090ff), 24, 77);
    const auto before = [&](Vec p, float by) { return p + normalize(wide - p) * by; };
    set.flare("burst", {}, {640, 1.15f, 1, {3}, 1, true}, from(kHit, still(before({0, 0, 590}, 160)), kAway));
    set.flare("flash", {}, {420, 0.8f, 1.3f, {3}, 1, true}, from(kHit, still(before({0, 0, 330}, 110)), kAway));
    set.write(out);
}

}  // namespace forge
