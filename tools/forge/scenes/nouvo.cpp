// nouvo.cpp: the new-scene part's scene: a long flight over a misty valley
// at the end of the day. A river winds between ridged hills ringed by high
// mountains; mist lies in the low ground; an old stone aqueduct crosses the
// river, a ring of standing stones holds a plateau, three masts with red
// lamps stand on the ridges and an observatory dome sits on the highest
// hill. The camera skims the river and passes under the aqueduct, climbs to
// a mast, glides over the standing stones, circles the observatory and, for
// the end, rises over the valley towards the sun as it sinks behind the
// mountains. A shot to each of the music's patterns.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <algorithm>
#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

namespace {
constexpr float kHalf = 3000;       // the terrain spans -kHalf..kHalf in x and y
constexpr float kWater = 40;        // the river's surface

// The music: positions 4 to 7 show at these steps (the part starts with
// position 2); the part fades to black from step 3370 (position 7, row 65)
// to its end.
constexpr int kPos4 = 1008, kPos5 = 1512, kPos6 = 2184, kPos7 = 2688;
// The square of the terrain round the observatory's hill that gets a
// texture of its own: the camera circles it close.
constexpr float kCell = 2 * kHalf / 32;
constexpr float kHillX0 = -kHalf + 20 * kCell, kHillX1 = -kHalf + 27 * kCell, kHillY0 = -kHalf + 19 * kCell, kHillY1 = -kHalf + 26 * kCell;

// The river's course: its x for a given y.
float riverX(float y) { return 500 * std::sin(y / 900) + 250 * std::sin(y / 370 + 1); }

float ground(float x, float y) {
    const float ridges = paint::ridged2(x / 900 + 7, y / 900 + 3, 4, 5) * 380;
    const float rolling = paint::fbm2(x / 1500, y / 1500, 3, 9) * 260;
    float h = ridges + rolling - 120;
    // The river valley: a broad trough along the course.
    const float d = std::fabs(x - riverX(y));
    h = h * paint::smoothstep(60, 700, d) + (kWater - 30) * (1 - paint::smoothstep(60, 700, d));
    // The observatory hill, the stones' plateau and the mountain ring.
    h += 520 * std::exp(-(std::pow(x - 1500, 2.0f) + std::pow(y - 1300, 2.0f)) / (2 * 450.0f * 450.0f));
    const float plateau = std::exp(-(std::pow(x + 1300, 2.0f) + std::pow(y + 600, 2.0f)) / (2 * 380.0f * 380.0f));
    h = h * (1 - plateau) + 260 * plateau;
    const float edge = std::max(std::fabs(x), std::fabs(y));
    h += paint::smoothstep(2000, kHalf, edge) * (700 + 500 * paint::ridged2(x / 500, y / 500, 3, 17));
    return h;
}
}  // namespace

void writeNouvoScene(Output& out) {
    const int frames = 3696;
    Set set({"scenes\\nouvo\\", "scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex", "scenes\\nouvo\\nouvoa2.gpk", frames}, "nouv");
    set.cardCompact = true;   // held beside the module-2 scenes the card never frees
    set.bounds = {{-kHalf + 400, -kHalf + 400, 60}, {kHalf - 400, kHalf - 400, 1400}};
    paint::Lighting& L = set.lighting;
    // A low sun in the west, a cool sky.
    L.lights.push_back({{-9000, 2500, 2600}, hex(0xffc890), 1.6f, 40000});
    L.sky = hex(0x404c70);
    L.ground = hex(0x141008);
    L.eye = {0, -2000, 600};
    L.shadows = false;
    const Rgb mist = hex(0x8894b0);

    const paint::Palette grass = paint::palette({0x0c1006, 0x2a3410, 0x4a5a1c, 0x7a8440, 0xb0a870});
    const paint::Palette rock = paint::palette({0x0e0c0c, 0x2c2824, 0x5a5048, 0x8c8276, 0xc8beb0});
    const paint::Palette sandstone = paint::palette({0x140c06, 0x4a3420, 0x8a6a48, 0xbca078, 0xe8d8b8});
    const paint::Palette iron = paint::palette({0x080606, 0x281c18, 0x583c30, 0x8c6a58, 0xc0a090});

    set.material("sky", ADD_PERSPECTIVE, "sky");
    for (int q = 0; q < 5; ++q) set.material("land" + std::to_string(q), AFFINE, "lnd" + std::to_string(q));
    set.material("stone", PERSPECTIVE, "ston");
    set.material("masts", AFFINE, "mast");
    set.material("menhirs", PERSPECTIVE, "mnhr");
    set.material("dome", PERSPECTIVE, "dome");
    set.halo("sun") = paint::haloPicture(hex(0xffd8a0), hex(0xff9040), 16, 3);
    set.halo("red") = paint::haloPicture(hex(0xff3020), hex(0xff1000), 4, 6);
    set.halo("redd") = paint::haloPicture(hex(0x501008), hex(0x300800), 0, 6);

    // The sky: a dome seen from inside, haze at the horizon, the sun's glow.
    {
        std::vector<Vec2> prof;
        for (int k = 8; k >= 0; --k) {
            const float a = float(k) / 8 * kPi / 2;
            prof.push_back({9000 * std::cos(a), -600 + 6000 * std::sin(a)});
        }
        Mesh sky = lathe(prof, 20);
        set.texture("sky").gutter = 16;   // the closed top leaves half its row of cells uncovered
        const Vec sunDir = normalize(Vec{-9000, 2500, 1400});
        // Painted by the direction each point is seen in from the valley.
        set.object("sky", sky, "sky").bake([&](const Texel& t) {
            const Vec d = normalize(t.p);
            const float up = std::max(0.0f, d.z);
            Rgb col = mix(hex(0xc8b8b0), hex(0x18285a), std::pow(up, 0.45f));
            const float sunK = std::max(0.0f, dot(d, sunDir));
            col = col + hex(0xff9850) * (std::pow(sunK, 8.0f) * 0.7f) + hex(0xffe0b0) * std::pow(sunK, 200.0f);
            const float az = std::atan2(d.y, d.x);
            const float cloud = paint::smoothstep(0.5f, 0.75f, paint::fbm2(az * 4, up * 8, 5, 41)) * (0.3f + 0.7f * up);
            col = mix(col, mix(hex(0x605870), hex(0xffb080), std::pow(sunK, 3.0f)), cloud * 0.7f);
            Surface s;
            s.albedo = {0, 0, 0};
            s.emit = col;
            return s;
        });
    }
    // The land: one terrain cut into four quarters and the observatory's
    // hill, each with its own texture. Meadows in soft fields on the low
    // ground, rock in strata and gullies on the slopes, snow on the peaks,
    // the river, and mist lying in the low ground.
    {
        const Mesh land = heightfield(32, 32, {-kHalf, -kHalf}, {kHalf, kHalf}, ground);
        std::vector<Mesh> pieces = split(land, 5, [](Vec c) {
            if (c.x > kHillX0 && c.x < kHillX1 && c.y > kHillY0 && c.y < kHillY1) return 4;
            return (c.x >= 0 ? 1 : 0) + (c.y >= 0 ? 2 : 0);
        });
        for (int q = 0; q < 5; ++q) {
            pieces[size_t(q)].planarUv();
            set.object("land" + std::to_string(q), pieces[size_t(q)], "land" + std::to_string(q)).bake([&](const Texel& t) {
                const float x = t.p.x, y = t.p.y, z = t.p.z;
                const float steep = 1 - std::clamp(t.n.z, 0.0f, 1.0f);
                Surface s = paint::rock(x, y, z, std::min(1.0f, steep * 2.2f), rock, 45, 3);
                // Meadows: fields of a few greens with soft hedges between them.
                const paint::Cell c = paint::cellular(x / 430, y / 430, 7);
                Rgb meadow = grass.at(0.3f + 0.4f * c.id + 0.25f * (paint::fbm2(x / 160, y / 160, 3, 11) - 0.5f));
                meadow = meadow * (0.8f + 0.2f * paint::smoothstep(0.0f, 0.07f, c.f2 - c.f1));
                const float fields = paint::smoothstep(0.32f, 0.14f, steep) * paint::smoothstep(950, 600, z + 120 * paint::fbm2(x / 500, y / 500, 2, 15));
                s.albedo = mix(s.albedo, meadow, fields);
                s.cavity = mix(Rgb{s.cavity, 0, 0}, Rgb{0.9f, 0, 0}, fields).r;
                const float snow = paint::smoothstep(850, 1050, z + 200 * paint::fbm2(x / 300, y / 300, 3, 13)) * (1 - steep * 0.8f);
                s.albedo = mix(s.albedo, hex(0xe8ecf4), snow);
                // The river, its banks and the mist lying in the low ground.
                const float d = std::fabs(x - riverX(y));
                if (z < kWater + 8 && d < 140) {
                    s.albedo = hex(0x0c1420);
                    s.gloss = 0.9f;
                    s.emit = mix(hex(0x283850), hex(0x806050), paint::fbm2(x / 60, y / 400, 3, 19)) * 0.5f;
                }
                const float fog = paint::smoothstep(320, kWater, z) * 0.75f + paint::smoothstep(1800, 2900, std::max(std::fabs(x), std::fabs(y))) * 0.5f;
                s.albedo = s.albedo * (1 - fog * 0.6f);
                s.emit = s.emit + mist * (fog * 0.45f);
                return s;
            });
        }
    }
    // The aqueduct across the river: piers, round arches between them, the
    // channel along the top with its parapet.
    {
        const float y0 = -900, x0 = riverX(y0);
        const float deck = ground(x0 - 420, y0) > ground(x0 + 420, y0) ? ground(x0 - 420, y0) : ground(x0 + 420, y0);
        const float top = std::max(deck, 260.0f);
        Mesh arches;
        for (int k = -4; k < 4; ++k) {   // the river runs under the middle arch
            const float x = x0 + 55 + float(k) * 110;
            const float foot = ground(x, y0) - 20;
            Mesh pier = box({16, 22, (top - foot) / 2});
            pier.move({x, y0, (top + foot) / 2});
            pier.fitUv({float(k + 4) / 8, 0, float(k + 5) / 8, 0.4f});
            arches.add(pier);
        }
        // Each arch: the wall between two piers with a half-round opening.
        const float halfBay = 55 - 16, spring = top - halfBay - 12;
        std::vector<Vec2> outline = {{-halfBay, spring}, {-halfBay, top}, {halfBay, top}, {halfBay, spring}};
        for (int k = 1; k < 12; ++k) {
            const float a = float(k) / 12 * kPi;
            outline.push_back({halfBay * std::cos(a), spring + halfBay * std::sin(a)});
        }
        std::reverse(outline.begin(), outline.end());   // counter-clockwise
        for (int k = -4; k < 3; ++k) {
            Mesh arch = extrude(outline, 44);
            arch.rotate(rotX(kPi / 2)).move({x0 + 110 + float(k) * 110, y0 + 22, 0});
            arch.fitUv({float(k + 4) / 7, 0.4f, float(k + 5) / 7, 0.6f});
            arches.add(arch);
        }
        Mesh span = box({500, 26, 18});
        span.move({x0, y0, top + 18});
        span.fitUv({0, 0.6f, 1, 0.82f});
        arches.add(span);
        Mesh wall = box({500, 8, 14});
        wall.move({x0, y0 - 18, top + 50});
        wall.fitUv({0, 0.82f, 1, 1});
        arches.add(wall);
        set.object("aqueduct", arches, "stone").bake([&](const Texel& t) {
            Surface s = paint::bricks((t.p.x + t.p.y) / 40, t.p.z / 18, sandstone, 0.08f, 61);
            return paint::wear(s, t.p.x / 200, t.p.z / 200, 0.6f, 67);
        });
    }
    // The standing stones on the plateau: rough, leaning monoliths, a little
    // narrower at the top, round a flat altar stone.
    {
        Mesh stones;
        for (int k = 0; k < 11; ++k) {
            const float a = float(k) * 2 * kPi / 11;
            const float hgt = 70 + 30 * std::fabs(std::sin(float(k) * 1.7f));
            Mesh m = bevelBox({15, 9, hgt / 2}, 4);
            for (Vec& p : m.pos) {
                const float taper = 1 - 0.3f * (p.z / hgt + 0.5f);
                p = {p.x * taper, p.y * taper, p.z};
            }
            m.smoothNormals().displace([k](Vec p, Vec) { return 4 * (paint::fbm3(p.x / 14, p.y / 14, p.z / 14 + float(k) * 7, 3, 75) - 0.5f); });
            m.rotate(rotZ(a + 0.2f * std::sin(float(k)))).rotate(rotX(0.07f * std::sin(float(k) * 3)));
            m.move({-1300 + 210 * std::cos(a), -600 + 210 * std::sin(a), 252 + hgt / 2});
            m.fitUv({float(k % 4) / 4, float(k / 4) / 3, float(k % 4 + 1) / 4, float(k / 4 + 1) / 3});
            stones.add(m);
        }
        Mesh altar = bevelBox({40, 26, 12}, 4);
        altar.move({-1300, -600, 262});
        altar.fitUv({0.75f, 0.67f, 1, 1});
        stones.add(altar);
        set.object("stones", stones, "menhirs").bake([&](const Texel& t) {
            const paint::Palette grey = paint::palette({0x1a1816, 0x4a4640, 0x807a70, 0xb0aa9c, 0xd8d2c4});
            Surface s = paint::rock(t.p.x, t.p.y, t.p.z * 3, 0.6f, grey, 20, 71);
            const float lichen = paint::smoothstep(0.55f, 0.75f, paint::fbm3(t.p.x / 25, t.p.y / 25, t.p.z / 25, 3, 77));
            s.albedo = mix(s.albedo, hex(0x8a8a40), lichen * 0.6f);
            return s;
        });
    }
    // Three masts on the ridges, each with a red lamp.
    const Vec mastAt[3] = {{600, -1500, 0}, {-700, 900, 0}, {1900, -200, 0}};
    {
        Mesh masts;
        for (int k = 0; k < 3; ++k) {
            const Vec at{mastAt[k].x, mastAt[k].y, ground(mastAt[k].x, mastAt[k].y) - 10};
            Mesh m = lathe({{0, 0}, {30, 0}, {30, 12}, {14, 20}, {8, 300}, {12, 310}, {5, 340}, {0, 350}}, 6);
            m.fitUv({float(k) / 3, 0, float(k + 1) / 3, 0.8f});
            for (int j = 0; j < 3; ++j) {
                Mesh arm = box({50, 2, 2});
                arm.rotate(rotZ(float(j) * kPi / 3)).move({0, 0, 150 + 60 * float(j)});
                arm.fitUv({float(k) / 3, 0.82f, float(k + 1) / 3, 1});
                m.add(arm);
            }
            masts.add(m.move(at));
            set.flare("lamp" + std::to_string(k), {at.x, at.y, at.z + 356}, {60, 1, 1, {1, 1, 1, 2, 2, 2, 2, 2}, 5 + k, true});
        }
        set.object("masts", masts, "masts").bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 4, t.p.z / 40, iron, 79);
            if (std::fmod(t.p.z, 60.0f) < 30) s.albedo = paint::mul(s.albedo, hex(0xff6040)) * 1.3f;   // red and white bands
            return paint::wear(s, t.u * 6, t.p.z / 100, 0.5f, 83);
        });
    }
    // The observatory on its hill.
    const Vec obs{1500, 1300, ground(1500, 1300) - 8};
    {
        Mesh base = lathe({{0, 0}, {130, 0}, {130, 60}, {120, 66}, {120, 70}, {0, 70}}, 20);
        base.fitUv({0, 0, 1, 0.45f});
        std::vector<Vec2> prof;
        for (int k = 0; k <= 6; ++k) {
            const float a = float(k) / 6 * kPi / 2;
            prof.push_back({112 * std::cos(a), 70 + 112 * std::sin(a)});
        }
        Mesh dome = lathe(prof, 20);
        dome.fitUv({0, 0.45f, 1, 1});
        base.add(dome);
        set.object("dome", base.move(obs), "dome").bake([&](const Texel& t) {
            const float a = std::atan2(t.p.y - obs.y, t.p.x - obs.x) / (2 * kPi) + 0.5f, z = t.p.z - obs.z;
            Surface s;
            if (z < 70) {
                s = paint::bricks(a * 40, z / 14, sandstone, 0.07f, 89);
                if (std::fmod(a * 10, 1.0f) < 0.06f && z > 20 && z < 50) s.emit = hex(0xffb050) * 0.9f;   // lit windows
            } else {
                s = paint::panels(a * 24, z / 30, iron, 97, true);
                s.albedo = paint::mul(s.albedo, hex(0x80c0a0));   // weathered copper
                if (std::fabs(a - 0.3f) < 0.02f) { s.albedo = hex(0x080808); s.emit = hex(0x302010); }   // the slit
            }
            return paint::wear(s, a * 4, z / 80, 0.45f, 101);
        });
    }
    // The sun sinks behind the mountains through the last pattern.
    set.flare("sun", {}, {2400, 1.4f, 1.0f, {0}, 1, true}, [](int f) {
        const float t = std::clamp(float(f - kPos7) / float(3696 - kPos7), 0.0f, 1.0f);
        return Pose{{-8400, 2340, 2300 - 1700 * t * t}, {}};
    });

    // The flight: low along the river and under the aqueduct, up to a mast,
    // over the standing stones, round the observatory, and out over the
    // valley towards the sunset for the end.
    const auto above = [&](float x, float y, float h) { return Vec{x, y, std::max(ground(x, y), kWater) + h}; };
    // Along the river, straight through the aqueduct's middle arch.
    const float archX = riverX(-900);
    std::vector<Vec> river;
    for (float y : {-2050.0f, -1650.0f, -1300.0f, -1120.0f, -900.0f, -680.0f, -380.0f, 0.0f})
        river.push_back(above(y >= -1120 && y <= -680 ? archX : riverX(y), y, 120));
    // Then up off the river to the left, away from the hills, towards the mast.
    river.push_back(above(20, 330, 200));
    river.push_back(above(-180, 560, 300));
    const Vec mast1Top = above(mastAt[1].x, mastAt[1].y, 330);
    const Vec stones{-1300, -600, 300};
    set.camera.add(0, kPos4, flyThrough(river, 500, 58), false);   // at an even pace: no slow drift at a hillside
    set.camera.add(kPos4, kPos5, glide({river.back(), above(-150, 900, 330), above(-430, 1080, 430), above(-600, 700, 420)}, mast1Top, 55));
    set.camera.add(kPos5, kPos6, glide({above(-700, 150, 420), above(-780, -300, 360), above(-980, -1020, 380)}, stones, 54));
    set.camera.add(kPos6, kPos7, orbit(obs + Vec{0, 0, 120}, 520, 180, 2.2f, 4.3f, 52, 450, 150));
    // The last pattern: from above the observatory out over the valley, the
    // look turning from the dome to the setting sun.
    set.camera.add(kPos7, frames, track({{2450, 1950, 1150}, {1300, 1300, 1250}, {0, 650, 1320}},
                                        {obs + Vec{0, 0, 60}, {-1500, 1000, 500}, {-5000, 1500, 800}}, 60));
    set.write(out);
}

}  // namespace forge
