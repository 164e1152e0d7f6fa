// fan.cpp: the fan part's scene: a big industrial fan on a stand in a dim
// plant room. Six twisted blades turn fast inside a shroud behind a wire
// grille; light falls through a slatted window behind it in shafts. The
// camera circles the fan twice and dives in on every bar of the music.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

void writeFanScene(Output& out) {
    // One bar of the module is 224 ticks; the loop is sixteen bars, so the
    // camera's path closes on itself where the animation starts again.
    const int bar = 224, frames = 16 * bar;
    Set set({"scenes\\vent\\", "scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", "SCENES\\vent\\ventil2b.gpk", frames}, "vent");
    const float W = 700, H = 640;   // the room: -W..W across, 0..H high
    set.bounds = {{-W + 40, -W + 40, 30}, {W - 40, W - 40, H - 40}};
    const Vec hubAt{0, 0, 300};
    const Vec window{0, W, 360};
    paint::Lighting& L = set.lighting;
    L.lights.push_back({{0, W - 60, 380}, hex(0xc8d8ff), 1.6f, 700});    // daylight through the window
    L.lights.push_back({{-420, -380, H - 40}, hex(0xffa850), 1.2f, 420});  // a caged lamp in a corner
    L.sky = hex(0x141820);
    L.ground = hex(0x0c0a08);
    L.eye = {0, -520, 300};
    L.occluders.push_back(paint::Occluder::ball(hubAt, 150));

    const paint::Palette steel = paint::palette({0x0c0e10, 0x2a3034, 0x5a646a, 0x9aa4a8, 0xdce4e8});
    const paint::Palette paintGreen = paint::palette({0x081008, 0x1a3020, 0x3a5a40, 0x7a9878, 0xc0d0b8});
    const paint::Palette concrete = paint::palette({0x0c0c0c, 0x262422, 0x4a4642, 0x7a746c, 0xb0a89c});

    set.material("walls", PERSPECTIVE, "wall");
    set.material("floor", PERSPECTIVE, "flor");
    set.material("blades", PERSPECTIVE, "blad");
    set.material("shroud", PERSPECTIVE, "shrd");
    set.material("stand", PERSPECTIVE, "stnd");
    set.material("grille", WIRE);
    set.material("shafts", ADD, "beam");

    // The room: four walls of painted plates, a ceiling, a concrete floor.
    {
        const auto wall = [&](Mat r, Vec at, float sx, float sy, Rect cell) {
            Mesh q = quad(sx, sy, 6, 4);
            q.rotate(r).move(at);
            return q.fitUv(cell);
        };
        Mesh walls;
        // Each wall faces the room's middle; the quad faces +z before turning.
        walls.add(wall(rotX(kPi / 2), {0, W, H / 2}, W, H / 2, {0, 0, 0.5f, 0.5f}));                       // back (window wall)
        walls.add(wall(rotX(-kPi / 2), {0, -W, H / 2}, W, H / 2, {0.5f, 0, 1, 0.5f}));                       // front
        walls.add(wall(rotZ(kPi / 2) * rotX(kPi / 2), {-W, 0, H / 2}, W, H / 2, {0, 0.5f, 0.5f, 1}));      // left
        walls.add(wall(rotZ(-kPi / 2) * rotX(kPi / 2), {W, 0, H / 2}, W, H / 2, {0.5f, 0.5f, 1, 0.75f}));    // right
        walls.add(wall(rotX(kPi), {0, 0, H}, W, W, {0.5f, 0.75f, 1, 1}));                                   // ceiling
        set.object("walls", walls, "walls").bake([&](const Texel& t) {
            const bool ceiling = t.p.z > H - 1;
            const bool back = t.p.y > W - 1;
            const float a = back || t.p.y < -W + 1 ? t.p.x : t.p.y;
            Surface s = paint::panels(a / 175, t.p.z / 160, paintGreen, 17);
            if (ceiling) s = paint::panels(t.p.x / 175, t.p.y / 175, concrete, 19, false);
            // A dado of darker paint, a hazard band at the foot of the walls.
            if (!ceiling && t.p.z < 120) s.albedo = s.albedo * 0.55f;
            if (!ceiling && t.p.z < 40) s = paint::decal(s, a / 100, t.p.z, -1e6f, 8, 1e6f, 36, 0, hex(0x101010), hex(0xc09020));
            // The window: a bright slatted opening in the back wall.
            if (back && std::fabs(t.p.x) < 260 && std::fabs(t.p.z - window.z) < 170) {
                const float slat = std::fmod(t.p.z + 400, 34.0f);
                s.albedo = hex(0x101418);
                s.emit = slat > 8 ? hex(0xa8c0e8) * (0.8f + 0.3f * paint::fbm2(t.p.x / 60, t.p.z / 60, 3, 3)) : Rgb{};
            }
            return paint::wear(s, t.u * 6, t.v * 6, 0.55f, 23);
        });
        Mesh floor = quad(W, W, 8, 8);
        set.object("floor", floor, "floor").bake([&](const Texel& t) {
            Surface s = paint::stone(t.p.x / 260, t.p.y / 260, concrete, 29);
            // Painted walkway lines and a drain grating under the fan.
            if (std::fabs(std::fabs(t.p.x) - 420) < 10) s.albedo = hex(0xb09030) * 0.8f;
            if (std::fabs(t.p.x) < 160 && std::fabs(t.p.y) < 160) s = paint::grating(t.p.x / 20, t.p.y / 20, steel, 0.18f);
            // The shafts' pools of light on the floor.
            const float pool = paint::smoothstep(260, 60, std::fabs(t.p.x)) * paint::smoothstep(-200, 300, t.p.y);
            s.emit = hex(0x283040) * pool * (std::fmod(t.p.y + 800, 70.0f) > 18 ? 1.0f : 0.3f);
            return paint::wear(s, t.u * 4, t.v * 4, 0.6f, 31);
        });
    }
    // The stand: a weighted base, a pole, the motor behind the blades.
    {
        Mesh base = lathe({{0, 0}, {150, 0}, {150, 14}, {120, 26}, {40, 34}, {0, 34}}, 20);
        base.fitUv({0, 0, 1, 0.3f});
        Mesh pole = cylinder(16, 240, 10, false);
        pole.move({0, 40, 30});
        pole.fitUv({0, 0.3f, 0.5f, 0.6f});
        Mesh motor = lathe({{0, -20}, {34, -20}, {46, 0}, {46, 60}, {30, 86}, {0, 92}}, 16);
        motor.rotate(rotX(-kPi / 2)).move({0, 90, 300});   // its axis along +y, behind the hub
        motor.fitUv({0, 0.6f, 1, 1});
        base.add(pole).add(motor);
        set.object("stand", base, "stand").bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 3, t.v * 6, paintGreen, 41);
            if (t.p.z > 250 && std::fmod(t.p.y + 200, 24.0f) < 6) s.cavity = 0.35f;   // cooling fins
            return paint::wear(s, t.u * 5, t.v * 5, 0.45f, 43);
        });
    }
    // The fan: hub and six twisted blades turn together about the y axis.
    const PoseFn turning = spin(hubAt, {}, {0, 1, 0}, -0.33f);
    {
        Mesh fan = lathe({{0, -30}, {30, -24}, {44, -6}, {46, 30}, {0, 40}}, 16);
        fan.rotate(rotX(-kPi / 2));                 // nose towards -y, the room's front
        fan.fitUv({0, 0.75f, 1, 1});
        for (int b = 0; b < 6; ++b) {
            // One blade: a twisted, swept-back surface, both faces.
            const auto at = [](float u, float v, float side) {
                const float r = 40 + 125 * u;
                const float chord = 42 + 30 * std::sin(u * kPi * 0.9f);
                const float twist = 0.95f - 0.6f * u;
                const float c = (v - 0.5f) * chord + 18 * u * u;
                const float off = side + 5 * (1 - 4 * (v - 0.5f) * (v - 0.5f));
                return Vec{c * std::cos(twist) - off * std::sin(twist), c * std::sin(twist) + off * std::cos(twist), r};
            };
            Mesh front = surface(6, 3, [&](float u, float v) { return at(u, 1 - v, -1.2f); });
            Mesh back = surface(6, 3, [&](float u, float v) { return at(u, v, 1.2f); });
            front.fitUv({float(b) / 6, 0, float(b + 1) / 6, 0.36f});
            back.fitUv({float(b) / 6, 0.38f, float(b + 1) / 6, 0.74f});
            front.add(back);
            front.rotate(rotY(float(b) * 2 * kPi / 6));
            fan.add(front);
        }
        set.object("blades", fan, "blades", turning).bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 8, t.v * 2, steel, 51);
            const Vec d = t.p - hubAt;
            const float r = std::hypot(d.x, d.z);
            if (r > 150) s.albedo = mix(s.albedo, hex(0xd0a020), 0.8f);   // painted tips
            return paint::wear(s, t.u * 6, t.v * 6, 0.5f, 53);
        });
    }
    // The shroud round the blades: a deep ring with a rolled lip.
    {
        Mesh shroud = lathe({{182, 40}, {200, 30}, {200, -40}, {186, -52}, {172, -46}, {170, -40}, {170, 30}, {182, 40}}, 32);
        shroud.rotate(rotX(-kPi / 2)).move(hubAt);
        // Three struts from the shroud to the motor.
        for (int k = 0; k < 3; ++k) {
            Mesh strut = bevelBox({4, 30, 90}, 1.5f);
            strut.move({0, 40, 95}).rotate(rotY(kPi / 6 + float(k) * 2 * kPi / 3)).move(hubAt);
            strut.fitUv({float(k) / 3, 0.7f, float(k + 1) / 3, 1});
            shroud.add(strut);
        }
        set.object("shroud", shroud, "shroud").bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 12, t.v * 2, paintGreen, 61);
            s = paint::decal(s, t.u * 8, t.v, 0.1f, 0.1f, 0.35f, 0.25f, 2, hex(0xe0e0d0), hex(0x203020));
            return paint::wear(s, t.u * 8, t.v * 3, 0.5f, 63);
        });
    }
    // The grille: rings and spokes of wire in front of and behind the blades.
    {
        Mesh grille;
        for (int side = 0; side < 2; ++side) {
            const float y = side ? 62.0f : -74.0f;
            for (int k = 1; k <= 4; ++k) {
                Mesh ring = torus(46.0f * float(k), 0.8f, 10 + 5 * k, 2);
                ring.rotate(rotX(kPi / 2)).move({hubAt.x, y - 6 * float(4 - k) * (side ? -1.0f : 1.0f), hubAt.z});
                grille.add(ring);
            }
            for (int k = 0; k < 8; ++k) {
                Mesh spoke = box({0.8f, 0.8f, 95});
                spoke.move({0, 0, 100}).rotate(rotY(float(k) * kPi / 4)).move({hubAt.x, y, hubAt.z});
                grille.add(spoke);
            }
        }
        set.object("grille", grille, "grille");
    }
    // Shafts of light from the window, towards the fan and the floor.
    {
        Mesh shafts;
        const Vec from{0, W, window.z}, to{0, -150, 0};
        const float len = length(to - from), tilt = std::atan2(from.z - to.z, from.y - to.y);
        for (int k = 0; k < 5; ++k) {
            const float x = -200 + 100 * float(k);
            // A long thin sheet standing across x, its long side along the light.
            Mesh q = quad(36, len / 2, 1, 6);
            q.rotate(rotY(kPi / 2));
            Mesh both = q;
            both.add(Mesh(q).scale({-1, 1, 1}));
            both.rotate(rotX(tilt)).move(Vec{x, 0, 0} + (from + to) * 0.5f);
            both.fitUv({float(k) / 5, 0, float(k + 1) / 5, 1});
            shafts.add(both);
        }
        set.object("shafts", shafts, "shafts").bake([&](const Texel& t) {
            Surface s;
            s.albedo = {0, 0, 0};
            const float along = paint::smoothstep(0.0f, 0.3f, t.v) * paint::smoothstep(1.0f, 0.6f, t.v);
            const float across = std::fmod(t.u * 5, 1.0f);
            const float edge = std::sin(across * kPi);
            s.emit = hex(0x304058) * (along * edge * (0.5f + 0.5f * paint::fbm2(t.u * 20, t.v * 3, 3, 71)));
            return s;
        });
    }
    // The corner lamp's glow.
    set.halo("halo") = paint::haloPicture(hex(0xffb060), hex(0xff8030), 8, 9);
    set.flare("lamp", {-420, -380, H - 40}, {90, 1, 1, {0}, 1, true});

    // The camera circles twice, diving towards the grille on every bar.
    set.camera.add(0, frames, [&](float t) {
        const float f = t * float(frames - 1);
        const float turns = 2 * 2 * kPi * t;
        const float phase = std::fmod(f, float(bar)) / float(bar);
        const float dive = std::pow(std::sin(phase * kPi), 6.0f);
        const float radius = 590 - 200 * dive;
        const float a = -0.5f + turns + 0.3f * std::sin(turns * 0.5f);
        const float height = 330 + 140 * std::sin(turns * 0.75f) - 60 * dive;
        CamState c;
        c.eye = hubAt + Vec{radius * std::sin(a), -radius * std::cos(a), height - hubAt.z};
        c.target = hubAt + Vec{0, 0, -30 * dive};
        c.fov = 58 - 10 * dive;
        c.roll = 6 * std::sin(turns * 1.5f);
        return c;
    }, false);
    set.write(out);
}

}  // namespace forge
