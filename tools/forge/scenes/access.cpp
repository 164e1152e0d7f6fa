// access.cpp: the access part's scene: a secured corridor deep in a facility.
// Steel-panelled walls under strip lights, cable trays and pipes, a grated
// floor; every few metres a bulkhead with hazard-striped doors that slide
// apart as the camera comes, one after another; at the far end a round vault
// door under red beacons, which the camera faces while the part's flashes
// come; on the last flash the door swings open and the camera flies into
// the white chamber behind. The part starts its clock at step 1000: steps
// 1000 to the end are the walk, steps 0 to 999 (seen only if the clock
// wraps) the vault door again.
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
constexpr float kHalfWidth = 120, kHeight = 200, kSegment = 400;
constexpr int kSegments = 6;                  // doors at the end of segments 0..4, the vault at the end of 5
constexpr float kVaultY = kSegment * kSegments;
constexpr float kDoorHalf = 58, kDoorTop = 150;
// The vault door, its doorway and the chamber behind it.
constexpr float kHole = 90, kDoorRadius = 96, kDoorDepth = 40, kWallDepth = 40;
constexpr float kChamberRadius = 150, kChamberDepth = 320, kCoreY = kVaultY + 4 + kWallDepth + 220;
// The last flash of the part (position 33, row 7, seen 2424 steps after the
// part's first, step 1000): the door opens.
constexpr int kOpen = 3424;

// A flat rectangle through f(u, v) with nu x nv cells; f's u x v side is drawn.
Mesh plane(int nu, int nv, const std::function<Vec(float, float)>& f) { return surface(nu, nv, f); }
}  // namespace

void writeAccessScene(Output& out) {
    const int frames = 3688;
    const int walkStart = 1000;   // the part's first step
    Set set({"scenes\\acces\\", "scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", "scenes\\acces\\accesa3.gpk", frames}, "accs");
    set.cardCompact = true;   // held beside the module-2 scenes the card never frees
    set.bounds = {{-kHalfWidth + 15, -60, 15}, {kHalfWidth - 15, kCoreY - 70, kHeight - 15}};
    paint::Lighting& L = set.lighting;
    // The segments share their textures, so each is lit alike: a cold strip
    // light down the middle of every ceiling, and a warm lamp over each door.
    for (int s = 0; s < kSegments; ++s) {
        const float y0 = float(s) * kSegment;
        L.lights.push_back({{0, y0 + 140, kHeight - 12}, hex(0xa8d0ff), 1.2f, 190});
        L.lights.push_back({{0, y0 + kSegment - 30, kDoorTop + 30}, hex(0xffb060), 1.0f, 130});
    }
    L.lights.push_back({{0, kVaultY - 150, 120}, hex(0xff3020), 1.3f, 220});
    L.lights.push_back({{0, kCoreY, 100}, hex(0xd0ecff), 2.2f, 220});   // the core, for the chamber
    L.sky = hex(0x18222c);
    L.ground = hex(0x0a0c10);
    L.eye = {0, kVaultY - 500, 100};
    L.shadows = false;

    const paint::Palette steel = paint::palette({0x0c1014, 0x283440, 0x4c5c68, 0x8898a0, 0xc8d4d8});
    const paint::Palette floorPal = paint::palette({0x060606, 0x1c1a18, 0x3c3a34, 0x6c665a, 0xa09888});
    const paint::Palette amber = paint::palette({0x140800, 0x4a2808, 0x9a6010, 0xd8a020, 0xffe070});
    const paint::Palette copper = paint::palette({0x100604, 0x40200c, 0x8a4c24, 0xc88050, 0xffd0a0});

    set.material("walls", PERSPECTIVE, "wall");
    set.material("floor", PERSPECTIVE, "flor");
    set.material("ceiling", PERSPECTIVE, "ceil");
    set.material("bulkhead", PERSPECTIVE, "bulk");
    set.material("doors", PERSPECTIVE, "door");
    set.material("pipes", AFFINE, "pipe");
    set.material("endwall", PERSPECTIVE, "endw");
    set.material("vault", PERSPECTIVE, "vlt");
    set.material("wheel", ENV, "env");
    set.material("beacons", ADD, "bcn");
    set.material("chamber", PERSPECTIVE, "chmb");
    set.material("corelight", ADD, "hotc");
    set.texture("env").canvas = paint::studioEnvironment(hex(0x200404), hex(0x101820), hex(0xffc0a0), hex(0x6080ff), 12);
    set.halo("lamp") = paint::haloPicture(hex(0xffc070), hex(0xff8030), 8, 4);
    set.halo("red") = paint::haloPicture(hex(0xff3018), hex(0xff2000), 6, 9);
    set.halo("redd") = paint::haloPicture(hex(0x601008), hex(0x400800), 0, 9);
    set.halo("hot") = paint::haloPicture(hex(0xf0f8ff), hex(0x80c0ff), 16, 13);
    set.halo("hot2") = paint::haloPicture(hex(0xe0f0ff), hex(0xa0d0ff), 22, 17);

    // The camera: a pause on the first door, the walk through the open doors,
    // then the vault door, closer and closer as the flashes come.
    const std::vector<Vec> walk = {{0, 40, 95},   {-20, 500, 100}, {18, 950, 92},  {-16, 1400, 104},
                                   {14, 1850, 96}, {0, 2180, 98}};
    const int walkFirst = walkStart + 140, walkLast = 2330;
    set.camera.add(0, walkStart, dolly({-30, kVaultY - 330, 80}, {30, kVaultY - 300, 120}, {0, kVaultY, 100}, {0, kVaultY, 95}, 52));
    set.camera.add(walkStart, walkFirst, establish({0, kSegment, 80}, {30, -30, 120}, {0, 40, 95}, 58));
    set.camera.add(walkFirst, walkLast, flyThrough(walk, 420, 60));
    // The flashes come in pairs at steps 2344, 2680, 3016 and 3352: the
    // camera cuts under the first flash of each pair.
    const Vec vault{0, kVaultY, 100};
    set.camera.add(walkLast, 2344, glide({{0, 2180, 98}, {-20, 2170, 90}}, vault, 56));
    set.camera.add(2344, 2680, glide({{-90, 2120, 30}, {-70, 2190, 45}}, {0, kVaultY, 130}, 58));
    set.camera.add(2680, 3016, glide({{85, 2260, 165}, {65, 2290, 150}}, {-10, kVaultY, 90}, 56));
    set.camera.add(3016, 3352, dolly({0, 2020, 110}, {0, 2150, 100}, {0, kVaultY, 110}, vault, 60));
    // The last pair: close on the door, drawing back as the wheel spins;
    // then, as the door swings out past the camera's right, through the
    // doorway into the chamber.
    set.camera.add(3352, kOpen, dolly({-10, 2200, 98}, {-30, 2060, 104}, vault, vault, 52));
    set.camera.add(kOpen, frames, flyThrough({{-30, 2060, 104}, {-25, 2140, 102}, {-10, 2300, 100}, {0, kVaultY + 20, 100},
                                              {0, kCoreY - 150, 100}, {0, kCoreY - 95, 100}}, 160, 58));

    // The frame at which the camera comes within 330 units of a door: it
    // starts to open 40 frames earlier.
    const auto openFrame = [&](float doorY) {
        for (int f = walkStart; f < frames; ++f)
            if (set.camera.at(f).eye.y > doorY - 330) return f - 40;
        return frames;
    };

    // The segments share their layouts; the last one baked, the first
    // segment, sets the light of them all.
    for (int s = kSegments - 1; s >= 0; --s) {
        const float y0 = float(s) * kSegment, y1 = y0 + kSegment;
        const std::string n = std::to_string(s);
        // Walls: both sides, one layout (each wall is lit alike).
        Mesh wall = plane(8, 4, [&](float u, float v) { return Vec{-kHalfWidth, y0 + u * kSegment, v * kHeight}; });
        set.object("wall" + n, mirrorX(wall), "walls").bake([&](const Texel& t) {
            const float y = std::fmod(t.p.y, kSegment), z = t.p.z;
            Surface s0 = paint::panels(y / 100, z / 50, steel, 3, true);
            if (z < 22) {   // kick plates
                s0 = paint::panels(y / 50, z / 22, steel, 7, false);
                s0.albedo = s0.albedo * 0.6f;
            }
            s0 = paint::wear(s0, y / 200, z / 200, 0.45f, 5);
            // A lit strip along the wall at hand height, and warning signs.
            if (std::fabs(z - 120) < 3) s0.emit = hex(0x3080c0) * 0.9f;
            if (y > 150 && y < 250 && z > 58 && z < 104)
                s0 = paint::decal(s0, y, z, 150, 58, 250, 104, 2, hex(0x101010), amber.at(0.8f));
            if (y > 40 && y < 110 && z > 30 && z < 46) s0 = paint::decal(s0, y, z, 40, 30, 110, 46, 1, hex(0xe0e0e0), hex(0x803010));
            return s0;
        });
        Mesh floor = plane(6, 6, [&](float u, float v) { return Vec{-kHalfWidth + u * 2 * kHalfWidth, y0 + v * kSegment, 0}; });
        set.object("floor" + n, floor, "floor").bake([&](const Texel& t) {
            const float x = t.p.x, y = std::fmod(t.p.y, kSegment);
            Surface s0 = paint::grating(x / 12, y / 12, floorPal, 0.12f);
            if (std::fabs(x) > 70) s0 = paint::panels(y / 80, (x + 120) / 50, floorPal, 11, true);
            if (std::fabs(std::fabs(x) - 70) < 5) s0 = paint::decal(s0, x + 200, y, 0, 0, 400, 400, 0, hex(0x101008), amber.at(0.7f));
            return paint::wear(s0, x / 150, y / 150, 0.5f, 13);
        });
        Mesh ceil = plane(6, 4, [&](float u, float v) { return Vec{-kHalfWidth + v * 2 * kHalfWidth, y0 + u * kSegment, kHeight}; });
        set.object("ceil" + n, ceil, "ceiling").bake([&](const Texel& t) {
            const float x = t.p.x, y = std::fmod(t.p.y, kSegment);
            Surface s0 = paint::panels(y / 100, (x + 120) / 60, steel, 17, true);
            s0.albedo = s0.albedo * 0.7f;
            if (std::fabs(x) < 10 && y > 30 && y < 370) {
                s0.albedo = hex(0x202830);
                s0.emit = hex(0xc8e4ff) * (std::fabs(x) < 6 ? 1.0f : 0.35f);
            }
            return paint::wear(s0, x / 120, y / 120, 0.35f, 19);
        });
        // Pipes and a cable tray high on the left wall.
        Mesh pipes = sweep(circleSection(6, 8), {{-kHalfWidth + 10, y0, 170}, {-kHalfWidth + 10, y1, 170}});
        Mesh p2 = sweep(circleSection(4, 8), {{-kHalfWidth + 22, y0, 182}, {-kHalfWidth + 22, y1, 182}});
        Mesh p3 = sweep(circleSection(8, 8), {{kHalfWidth - 12, y0, 176}, {kHalfWidth - 12, y1, 176}});
        pipes.fitUv({0, 0, 1, 0.33f});
        p2.fitUv({0, 0.33f, 1, 0.66f});
        p3.fitUv({0, 0.66f, 1, 1});
        pipes.add(p2).add(p3);
        for (int k = 0; k < 4; ++k) {   // clamps
            Mesh c = box({4, 3, 16});
            c.move({-kHalfWidth + 14, y0 + 50 + float(k) * 100, 174});
            c.fitUv({0.9f, 0.9f, 1, 1});
            pipes.add(c);
        }
        set.object("pipes" + n, pipes, "pipes").bake([&](const Texel& t) {
            Surface s0 = paint::metal(t.u * 2, t.v * 9, t.v < 0.66f ? copper : steel, 23);
            if (std::fmod(t.p.y, 100.0f) < 4) s0.albedo = amber.at(0.75f);   // painted bands
            return paint::wear(s0, t.u * 4, t.v * 4, 0.5f, 29);
        });

        if (s == kSegments - 1) continue;
        // The bulkhead at the segment's end: the wall round a doorway.
        Mesh bulk = box({(kHalfWidth - kDoorHalf) / 2, 10, kHeight / 2});
        bulk.move({-(kHalfWidth + kDoorHalf) / 2, y1, kHeight / 2});
        Mesh top = box({kDoorHalf, 10, (kHeight - kDoorTop) / 2});
        top.move({0, y1, (kHeight + kDoorTop) / 2});
        Mesh side = mirrorX(bulk);
        side.fitUv({0, 0, 0.5f, 0.7f});
        top.fitUv({0, 0.7f, 1, 1});
        Mesh jamb = box({5, 14, kDoorTop / 2});
        Mesh jambs = mirrorX(jamb.move({-kDoorHalf - 4, y1, kDoorTop / 2}));
        jambs.fitUv({0.5f, 0, 1, 0.7f});
        side.add(top).add(jambs);
        set.object("bulk" + n, side, "bulkhead").bake([&](const Texel& t) {
            const float x = t.p.x, z = t.p.z;
            Surface s0 = paint::panels((x + 200) / 40, z / 40, steel, 31 + uint32_t(s), true);
            if (std::fabs(x) < kDoorHalf + 12 && z < kDoorTop + 12)   // hazard frame round the doorway
                s0 = paint::decal(s0, x + 100, z, 0, 0, 200, 200, 0, hex(0x141008), amber.at(0.75f));
            if (std::fabs(x) < 30 && z > kDoorTop + 14 && z < kDoorTop + 40)   // the door's number plate
                s0 = paint::decal(s0, x, z, -30, kDoorTop + 14, 30, kDoorTop + 40, 2, hex(0xf0f0e0), hex(0x204060));
            return paint::wear(s0, x / 90, z / 90, 0.4f, 37);
        });
        // The two leaves, sliding apart into the wall.
        const float doorY = y1 + 16;
        const int open = openFrame(y1);
        for (int side2 = 0; side2 < 2; ++side2) {
            const float dir = side2 ? 1.0f : -1.0f;
            Mesh leaf = bevelBox({kDoorHalf / 2, 5, kDoorTop / 2}, 2.5f);
            leaf.fitUv({side2 * 0.5f, 0, side2 * 0.5f + 0.5f, 1});
            const PoseFn slide = [=](int f) {
                const float k = ease(float(f - open) / 70.0f);
                return Pose{{dir * (kDoorHalf / 2 + k * (kDoorHalf + 2)), doorY, kDoorTop / 2}, {}};
            };
            set.object("door" + n + (side2 ? "r" : "l"), leaf, "doors", slide).bake([&](const Texel& t) {
                const float x = t.p.x * dir, z = t.p.z;   // x from the middle outwards
                Surface s0 = paint::panels(x / 29, z / 37.5f, steel, 41, true);
                s0.albedo = paint::mul(s0.albedo, hex(0xa0b0b8));
                if (z > 50 && z < 80) s0 = paint::decal(s0, x + z, z, 0, 50, 200, 80, 0, hex(0x181008), amber.at(0.8f));
                if (x < 4) { s0.albedo = hex(0x101010); s0.cavity = 0.3f; }
                if (x > 8 && x < 20 && z > 100 && z < 130) s0.emit = (s % 2 ? hex(0x20ff60) : hex(0x40a0ff)) * 0.8f;   // status light
                return paint::wear(s0, x / 60, z / 60, 0.35f, 43);
            });
        }
        set.flare("lamp" + n, {0, y1 - 24, kDoorTop + 44}, {34, 1.6f, 0.7f, {0}, 1, true});
    }

    // The vault: a wall with a round doorway, the door in it with its bolts,
    // a locking wheel and two red beacons turning. On the last flash the
    // wheel stops, the door swings out on its hinge and the camera flies
    // through into the chamber behind, white with the light of its core.
    {
        Mesh wall = holedQuad(kHalfWidth, kHeight / 2, kHole, 8, 3);
        wall.rotate(rotX(kPi / 2)).move({0, kVaultY + 4, kHeight / 2});
        wall.fitUv({0, 0, 1, 0.8f});
        // The doorway's reveal through the wall's thickness, seen from inside.
        Mesh reveal = lathe({{kHole, kWallDepth}, {kHole, 0}}, 28);
        reveal.rotate(rotX(-kPi / 2)).move({0, kVaultY + 4, 100});
        reveal.fitUv({0, 0.8f, 1, 1});
        wall.add(reveal);
        set.object("endwall", wall, "endwall").bake([&](const Texel& t) {
            const float r = std::hypot(t.p.x, t.p.z - 100);
            if (t.v > 0.8f) {   // the reveal: bright machined steel
                Surface s0 = paint::metal(t.u * 12, t.p.y / 20, steel, 52);
                s0.albedo = s0.albedo * 1.4f;
                return s0;
            }
            Surface s0 = paint::panels((t.p.x + 200) / 40, t.p.z / 40, steel, 51, true);
            if (r < 112) s0 = paint::decal(s0, std::atan2(t.p.z - 100, t.p.x) * 100 / 84, r / 84, -4, 0, 4, 112.0f / 84, 0, hex(0x140804), amber.at(0.8f));
            return paint::wear(s0, t.p.x / 80, t.p.z / 80, 0.45f, 53);
        });
        // The door: a thick round plug, its face bulging, bolts round its rim.
        Mesh door = lathe({{0, -kDoorDepth}, {kHole - 2, -kDoorDepth}, {kHole - 2, -4}, {kDoorRadius, -4}, {kDoorRadius, 0}, {92, 4}, {86, 10}, {74, 12}, {70, 16}, {44, 18}, {40, 21}, {0, 22}}, 28);
        door.rotate(rotX(kPi / 2));
        for (int k = 0; k < 12; ++k) {
            Mesh bolt = cylinder(5, 14, 8, true);
            bolt.rotate(rotX(kPi / 2)).move({82 * std::cos(float(k) * kPi / 6), -6, 82 * std::sin(float(k) * kPi / 6)});
            bolt.fitUv({0.9f, 0.9f, 1, 1});
            door.add(bolt);
        }
        // Its hinge stands out in the wall to the right, so the thick door
        // clears the doorway as it swings out towards the corridor.
        const PoseFn swing = hinge({0, kVaultY, 100}, {150, kVaultY - 30, 100}, {0, 0, 1}, [](int f) {
            const float t = std::clamp(float(f - kOpen) / 110.0f, 0.0f, 1.0f);
            return 1.45f * (1 - (1 - t) * (1 - t) * (1 - t));
        });
        set.object("vault", door, "vault", swing).bake([&](const Texel& t) {
            const float x = t.p.x, z = t.p.z - 100, r = std::hypot(x, z), a = std::atan2(z, x);
            Surface s0 = paint::metal(a * 3, r / 30, steel, 61);
            s0.albedo = paint::mul(s0.albedo, hex(0xb0b8c0));
            if (t.p.y > kVaultY + 1) {   // the rim and the back, seen once it opens
                s0 = paint::metal(a * 6, t.p.y / 10, steel, 63);
                if (std::fabs(t.p.y - kVaultY - kDoorDepth / 2) < 5 && r > kDoorRadius - 2) s0.albedo = amber.at(0.7f);
                return paint::wear(s0, a, t.p.y / 40, 0.3f, 65);
            }
            if (std::fabs(r - 58) < 10) {   // a red ring with black marks
                const bool mark = std::fmod(a / (2 * kPi) * 24 + 24, 1.0f) < 0.35f;
                s0.albedo = mark ? hex(0x140404) : hex(0xb01808) * (0.8f + 0.3f * paint::fbm2(a * 4, r / 10, 3, 71));
                s0.gloss = 0.3f;
            }
            if (r > 86) { s0.albedo = steel.at(0.2f); s0.cavity = 0.4f; }
            return paint::wear(s0, x / 70, z / 70, 0.5f, 67);
        });
        Mesh wheel = torus(30, 3.5f, 20, 6);
        for (int k = 0; k < 3; ++k) {
            Mesh spoke = bevelBox({30, 2.5f, 2.5f}, 0.8f);
            wheel.add(spoke.rotate(rotZ(float(k) * kPi / 3)));
        }
        wheel.add(cylinder(8, 10, 10, true));
        // The wheel turns slowly, faster once the flashes begin, and stops
        // when the bolts are drawn; it rides on the door.
        const PoseFn wheelTurn = [](int f) {
            const int g = std::min(f, kOpen);
            const float a = g < 2344 ? 0.004f * float(g) : 0.004f * 2344 + 0.02f * float(g - 2344);
            return Pose{{0, -30, 0}, rotY(a) * rotX(kPi / 2)};
        };
        set.object("wheel", wheel, "wheel", attach(swing, wheelTurn));
        for (int side = 0; side < 2; ++side) {
            const float x = side ? 98.0f : -98.0f;
            Mesh cone = lathe({{0, 0}, {9, 0}, {9, 14}, {4, 20}, {0, 20}}, 10);
            set.object(std::string("beacon") + (side ? "r" : "l"), cone, "beacons",
                       spin({x, kVaultY - 14, 164}, {}, {0, 0, 1}, 0.18f, float(side) * 1.5f));
            set.flare(std::string("red") + (side ? "r" : "l"), {x, kVaultY - 24, 172},
                      {44, 1.3f, 1.0f, {1, 1, 2, 2, 2, 1}, 6 + side, true});
        }
        forge::Canvas& bcn = set.texture("bcn").canvas;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const float u = float(x) / 255, v = float(y) / 255;
                const float beam = std::pow(std::fabs(std::sin(u * kPi * 2)), 8.0f);
                bcn.at(x, y) = paint::clamp01(hex(0xff2810) * (0.25f + 0.9f * beam) * (0.6f + 0.4f * v));
            }
    }
    // The chamber behind: a drum of white ribbed panels round a blazing core.
    {
        const float y0 = kVaultY + 4 + kWallDepth;
        Mesh drum = lathe({{0, kChamberDepth}, {kChamberRadius, kChamberDepth}, {kChamberRadius, 0}, {kHole, 0}}, 28);
        drum.rotate(rotX(-kPi / 2)).move({0, y0, 100});
        set.object("chamber", drum, "chamber").bake([&](const Texel& t) {
            const float a = std::atan2(t.p.z - 100, t.p.x), r = std::hypot(t.p.x, t.p.z - 100);
            const bool side = r > kChamberRadius - 2;
            Surface s0 = paint::panels(a / (2 * kPi) * 20 + 20, side ? (t.p.y - y0) / 45 : r / 45, paint::palette({0x101820, 0x34465a, 0x6a7e94, 0xa8b8c8}), 81, false);
            // Rings of light round the drum and spokes on its ends.
            const float ring = std::fabs(std::fmod(t.p.y - y0 + 1000, 60.0f) - 30);
            const float spoke = std::fabs(std::fmod(a / (2 * kPi) * 12 + 12, 1.0f) - 0.5f);
            s0.emit = side ? hex(0xa8e0ff) * paint::smoothstep(5, 1.5f, ring) : hex(0xa8e0ff) * paint::smoothstep(0.04f, 0.01f, spoke);
            return s0;
        });
        Mesh core = sphere(46, 16, 10);
        set.object("core", core, "corelight", spin({0, kCoreY, 100}, {}, {0, 0, 1}, 0.05f)).bake([&](const Texel& t) {
            Surface s0;
            s0.albedo = {0, 0, 0};
            const float n = paint::fbm2(t.u * 12, t.v * 6, 4, 83, 12);
            s0.emit = mix(hex(0x1850b0), hex(0xe8f4ff), paint::smoothstep(0.4f, 0.7f, n));
            return s0;
        });
        set.flare("hotlight", {0, kCoreY - 50, 100}, {150, 1, 1, {3, 4}, 4, true});
    }
    set.write(out);
}

}  // namespace forge
