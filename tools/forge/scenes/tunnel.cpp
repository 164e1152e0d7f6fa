// tunnel.cpp: the scene drawn over the tunnel: gates of the tunnel's own
// world. Its camera flies the tunnel's recorded path and its four lights are
// the tunnel's four moving lights, so the rings hang inside the tunnel the
// effect draws: clamped metal frames with glowing cores, shimmering fields to
// fly through, and glowing orbs where the tunnel is lit. The gates run on
// past the end of the flight, so the last ones, the farthest holding a
// field of white light, stay ahead of the camera up to the cut.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

namespace {

// The tunnel's camera path and lights (the same formulas the forge writes
// into datas\tunnel.mvt and datas\tunnel.lgt), at record k.
Vec tunnelEye(float k) { return {90 * std::sin(k * 0.011f), -k * 5.0f, 70 * std::sin(k * 0.017f + 1)}; }
Vec tunnelTarget(float k) {
    const Vec g = tunnelEye(k + 40);
    return {g.x * 0.6f, g.y, g.z * 0.6f};
}
Vec tunnelLight(int j, float k) {
    const float ahead = 120 + std::fmod(float(j) * 380 + k * 2.0f, 1500.0f);
    const float a = float(j) * kPi / 2 + k * 0.02f;
    return {215 * std::cos(a), tunnelEye(k).y - ahead, 215 * std::sin(a)};
}

}  // namespace

void writeTunnelScene(Output& out) {
    const int frames = 1345;
    Set set({"scenes\\env\\", "scenes\\env\\light4b.3ds", "scenes\\env\\light4b.tex", "", frames}, "envl");
    set.cardCompact = true;
    set.bounds = {{-255, -3600, -255}, {255, 100, 255}};
    paint::Lighting& L = set.lighting;
    L.lights.push_back({{0, -300, 0}, hex(0xffb070), 1.4f, 400});
    L.lights.push_back({{0, -100, 200}, hex(0x70a0ff), 0.8f, 400});
    L.sky = hex(0x201820);
    L.ground = hex(0x100c10);
    L.eye = {0, 0, 0};

    set.material("frames", PERSPECTIVE, "fram");
    set.material("clamps", PERSPECTIVE, "clmp");
    set.material("cores", ADD, "glow");
    set.material("fields", ADD, "fld");
    set.material("orbs", ADD, "orb");

    const int rings = 11;
    const float spacing = 340, first = -260;
    for (int i = 0; i < rings; ++i) {
        const float y = first - spacing * float(i);
        const float dir = i % 2 ? 1.0f : -1.0f;
        const std::string n = std::to_string(i);
        const PoseFn turning = spin({0, y, 0}, rotX(kPi / 2), {0, 1, 0}, 0.006f * dir, float(i));
        // The frame: a flat, thick band near the wall; the core glowing inside it.
        Mesh frame = torus(222, 12, 22, 4);
        frame.scale({1, 1, 0.6f});
        frame.fitUv({0, float(i) / rings, 1, float(i + 1) / rings});
        set.object("frame" + n, frame, "frames", turning).bake([&, y](const Texel& t) {
            const paint::Palette p = paint::palette({0x0c0a0a, 0x2a2220, 0x5a4a40, 0xa08870, 0xe8d0b0});
            Surface s = paint::panels(t.u * 16, t.v * 40 - float(i) * 4, p, 9 + uint32_t(i));
            s = paint::strips(t.u * 16, std::fmod(t.u * 16, 1.0f), hex(0xff9040), 1, 0.08f, s);
            return paint::wear(s, t.u * 8, t.v * 8, 0.5f, 11);
        });
        Mesh core = torus(204, 4, 22, 2);
        core.fitUv({0, float(i) / rings, 1, float(i + 1) / rings});
        set.object("core" + n, core, "cores", spin({0, y, 0}, rotX(kPi / 2), {0, 1, 0}, -0.02f * dir, float(i))).bake([&](const Texel& t) {
            Surface s;
            s.albedo = {0, 0, 0};
            const float pulse = std::pow(std::fabs(std::sin(t.u * kPi * 6)), 3.0f);
            s.emit = mix(hex(0x802010), hex(0xffc060), pulse) * (0.6f + 0.4f * paint::fbm2(t.u * 30, t.v * 4, 3, 13));
            return s;
        });
        // Four clamps from the frame to the tunnel's wall.
        Mesh clamps;
        for (int c = 0; c < 4; ++c) {
            Mesh b = box({10, 16, 22});
            b.move({0, 0, 244}).rotate(rotY(float(c) * kPi / 2 + 0.4f * float(i)));
            b.fitUv({float(c) / 4, float(i) / rings, float(c + 1) / 4, float(i + 1) / rings});
            clamps.add(b.move({0, y, 0}));
        }
        set.object("clamps" + n, clamps, "clamps").bake([&](const Texel& t) {
            const paint::Palette p = paint::palette({0x080808, 0x202428, 0x48505a, 0x8894a0, 0xd0dce8});
            Surface s = paint::metal(t.u * 6, t.v * 10, p, 21);
            s = paint::decal(s, t.u * 12, t.v * 10 * rings, 0.1f, 0.2f, 0.9f, 0.8f, 0, hex(0x101010), hex(0xd0a020));
            return s;
        });
        // Every third gate holds a shimmering field; the last one a field of
        // white light, the one the flight never reaches.
        if (i % 3 == 1) {
            const bool last = i + 3 >= rings;
            Mesh field = lathe({{200, 0}, {150, 0}, {100, 0}, {50, 0}, {0, 0}}, 16);
            Mesh both = field;
            both.add(Mesh(field).scale({1, 1, -1}));
            both.rotate(rotX(kPi / 2));
            both.fitUv({(float(i / 3) + 0.02f) / 4, 0, (float(i / 3) + 0.98f) / 4, 1});   // apart, so no field samples its neighbour
            set.object("field" + n, both, "fields", spin({0, y, 0}, {}, {0, 1, 0}, 0.01f, float(i))).bake([&](const Texel& t) {
                Surface s;
                s.albedo = {0, 0, 0};
                const paint::Cell c = paint::cellular(t.p.x / 26, t.p.z / 26, 17);
                const float r = std::hypot(t.p.x, t.p.z) / 200;
                const float edge = paint::smoothstep(0.0f, 0.12f, c.f2 - c.f1);
                s.emit = hex(0x2060a0) * ((1 - edge) * 0.55f * (0.3f + 0.7f * r)) + hex(0x081830) * (0.3f * r);
                if (last) s.emit = mix(hex(0xfff4e0), hex(0xffa050), r) * (0.55f + 0.45f * (1 - r)) + hex(0xffd0a0) * ((1 - edge) * 0.4f);
                return s;
            });
        }
    }
    // The tunnel's lights, each with a glowing orb and a halo, where the tunnel draws its light.
    Mesh orb = sphere(14, 10, 6);
    for (int j = 0; j < 4; ++j) {
        const PoseFn at = [j](int f) { return Pose{tunnelLight(j, float(f / 2)), {}}; };
        Mesh o = orb;
        o.fitUv({float(j) / 4, 0, float(j + 1) / 4, 1});
        set.object("orb" + std::to_string(j), o, "orbs", at).bake([&](const Texel& t) {
            Surface s;
            s.albedo = {0, 0, 0};
            s.emit = mix(hex(0xff8030), hex(0xfff0c0), paint::fbm2(t.u * 20, t.v * 10, 3, 3 + uint32_t(j)));
            return s;
        });
        set.flare("light" + std::to_string(j), tunnelLight(j, 0), {150, 1, 1, {0, 1}, 9, true}, at);
    }
    set.halo("halo") = paint::haloPicture(hex(0xffc080), hex(0xff6020), 10, 5);
    set.halo("hal2") = paint::haloPicture(hex(0xffe0a0), hex(0xff9040), 14, 7);

    // The camera flies the tunnel's path: record frame / 2, as the tunnel reads it.
    set.camera.add(0, frames, [&](float t) {
        const float k = std::floor(t * float(frames - 1) / 2);
        CamState c;
        c.eye = tunnelEye(k);
        c.target = tunnelTarget(k);
        c.fov = 94;
        c.roll = 25 * std::sin(k * 0.008f);
        return c;
    }, false);
    set.write(out);
}

}  // namespace forge
