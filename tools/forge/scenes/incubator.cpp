// incubator.cpp: the incubator part's scene: a long laboratory hall with two
// rows of glass incubation tubes. Each tube glows green round a dim curled
// specimen; pipes run from their caps to the ceiling; lamps with halos hang
// over a tiled floor; a sealed door closes the far end. The camera dollies
// down the row, stops at one tube, and turns to the door.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

// Everything is added to one Set (lights, materials, the painted glass canvas, hall, tubes, pipes,
// lamps, camera) and written out only by the final set.write, so that call must stay last.
void writeIncubatorScene(Output& out) {
    const int frames = 2016;
    Set set({"scenes\\incub\\", "scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", "", frames}, "incu");
    set.cardCompact = true;
    // X is the hall's half-width, Y0 to Y1 its length and H its height. The camera bounds stay 40
    // inside each wall and 60 short of the far end, for example x from -320 to 320 and z from 40
    // to 390.
    const float X = 360, Y0 = -260, Y1 = 1900, H = 430;
    set.bounds = {{-X + 40, Y0 + 40, 40}, {X - 40, Y1 - 60, H - 40}};
    // Each of these four rows holds a pair of tubes at x = -tubeX and +tubeX, so there are eight
    // tubes in all.
    const float tubeY[4] = {100, 480, 860, 1240};
    const float tubeX = 200;

    paint::Lighting& L = set.lighting;
    // Ceiling lights at y = -20, 360, 740, 1120 and 1500, the same spacing the lamp panels and
    // flares use further down.
    for (int k = 0; k < 5; ++k) L.lights.push_back({{0, -20 + 380 * float(k), H - 40}, hex(0xd0e8ff), 0.9f, 330});
    for (float y : tubeY)
        for (int s = -1; s <= 1; s += 2) L.lights.push_back({{tubeX * float(s), y, 160}, hex(0x40ff90), 0.7f, 130});
    L.sky = hex(0x10181c);
    L.ground = hex(0x060a08);
    L.eye = {0, 300, 180};
    // Each tube casts shade as a 120-wide block from the floor up to 330, the top of its cap.
    for (float y : tubeY)
        for (int s = -1; s <= 1; s += 2) L.occluders.push_back(paint::Occluder::block({tubeX * float(s) - 60, y - 60, 0}, {tubeX * float(s) + 60, y + 60, 330}));

    const paint::Palette tile = paint::palette({0x0a0e0e, 0x1e2a2a, 0x3a4c4a, 0x7a908a, 0xc8d8d0});
    const paint::Palette wallP = paint::palette({0x0a0c10, 0x1a2028, 0x34404c, 0x687888, 0xb0c0c8});
    const paint::Palette steel = paint::palette({0x080808, 0x242628, 0x4a4e52, 0x8a9094, 0xd8e0e4});

    set.material("floor", PERSPECTIVE, "flor");
    set.material("walls", PERSPECTIVE, "wall");
    set.material("fittings", PERSPECTIVE, "metl");
    set.material("pipes", PERSPECTIVE, "pipe");
    set.material("specimen", PERSPECTIVE, "spcm");
    set.material("liquid", ADD, "liqd");
    set.material("glass", ADD_ENV, "glas");
    set.material("lamps", ADD, "lamp");

    // The glass: dark where it faces the eye, bright at its edges, with the
    // lamps' reflections as two soft streaks.
    {
        forge::Canvas& g = set.texture("glas").canvas;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // nx and ny run from -1 to 1 across the canvas. r is clamped to 1, so the corners
                // behave like the rim.
                const float nx = (float(x) - 127.5f) / 127.5f, ny = (float(y) - 127.5f) / 127.5f;
                const float r = std::min(1.0f, std::sqrt(nx * nx + ny * ny));
                // Cubing r keeps the middle dark: at r = 0.5 the rim term is 0.125, and at the rim
                // it is 1.
                const float fres = std::pow(r, 3.0f);
                // Two soft vertical streaks at nx = -0.45 and nx = 0.62. They fade by half towards
                // the top and bottom.
                const float streak = std::exp(-std::pow((nx + 0.45f) * 9, 2.0f)) * 0.5f + std::exp(-std::pow((nx - 0.62f) * 14, 2.0f)) * 0.3f;
                const Rgb c = hex(0x30a070) * (0.1f + 0.9f * fres) + hex(0xc0ffe0) * (streak * (1 - 0.5f * std::fabs(ny)));
                // The rim term plus the streaks can exceed 1, hence the clamp.
                g.at(x, y) = paint::clamp01(c);
            }
    }
    // The hall: floor, walls, ceiling and the door at the far end.
    {
        // With no height function the floor is flat, 8 by 24 cells over the whole hall.
        Mesh floor = heightfield(8, 24, {-X, Y0}, {X, Y1}, nullptr);
        set.object("floor", floor, "floor").bake([&](const Texel& t) {
            Surface s = paint::tiles(t.p.x / 60, t.p.y / 60, tile, 0.05f, 5);
            // A drain channel down the middle and wet spots.
            if (std::fabs(t.p.x) < 18) s = paint::grating(t.p.x / 12, t.p.y / 12, steel, 0.2f);
            // Gloss is only raised where the noise passes about 0.55, giving patches. Taking the
            // max keeps any higher gloss the tiles or grating already had.
            s.gloss = std::max(s.gloss, 0.5f * paint::smoothstep(0.55f, 0.7f, paint::fbm2(t.p.x / 200, t.p.y / 200, 4, 9)));
            return paint::wear(s, t.p.x / 300, t.p.y / 300, 0.4f, 11);
        });
        // The sizes passed are half-extents (L2, H/2, X), and each piece is moved to its centre,
        // so for example the left wall spans Y0 to Y1 and 0 to H.
        const auto wall = [&](Mat r, Vec at, float sx, float sy, int nx, int ny) {
            Mesh q = quad(sx, sy, nx, ny);
            return q.rotate(r).move(at);
        };
        const float L2 = (Y1 - Y0) / 2, Ym = (Y0 + Y1) / 2;
        Mesh walls;
        Mesh left = wall(rotZ(kPi / 2) * rotX(kPi / 2), {-X, Ym, H / 2}, L2, H / 2, 12, 3);
        Mesh right = wall(rotZ(-kPi / 2) * rotX(kPi / 2), {X, Ym, H / 2}, L2, H / 2, 12, 3);
        Mesh ceil = wall(rotX(kPi), {0, Ym, H}, X, L2, 4, 12);
        Mesh end = wall(rotX(kPi / 2), {0, Y1, H / 2}, X, H / 2, 4, 3);
        Mesh start = wall(rotX(-kPi / 2), {0, Y0, H / 2}, X, H / 2, 4, 3);
        // The atlas gives the two sides 0.3 of v each and the ceiling 0.2. The two end walls share
        // the last 0.2 side by side.
        left.fitUv({0, 0, 1, 0.3f});
        right.fitUv({0, 0.3f, 1, 0.6f});
        ceil.fitUv({0, 0.6f, 1, 0.8f});
        end.fitUv({0, 0.8f, 0.5f, 1});
        start.fitUv({0.5f, 0.8f, 1, 1});
        walls.add(left).add(right).add(ceil).add(end).add(start);
        set.object("walls", walls, "walls").bake([&](const Texel& t) {
            // The bake finds its face by position alone. Sides lie within 1 of x = ±X and the
            // ceiling within 1 of H. On the sides, panels run along y; on the end walls, along x.
            const bool side = std::fabs(t.p.x) > X - 1, top = t.p.z > H - 1;
            const float a = side ? t.p.y : t.p.x;
            Surface s = paint::panels(a / 120, t.p.z / 107, wallP, 7);
            if (top) s = paint::panels(t.p.x / 90, t.p.y / 190, wallP, 8, false);
            if (!top && t.p.z < 60) s.albedo = s.albedo * 0.6f;
            // A guide strip runs between heights 290 and 310, on the side walls only.
            if (side && std::fabs(t.p.z - 300) < 10) s.emit = hex(0x103830);   // a guide light strip
            // Only the far wall passes this test, since the near wall lies at Y0.
            if (t.p.y > Y1 - 1) {
                // The sealed door: two leaves, a hazard frame, a lit emblem.
                const float dx = std::fabs(t.p.x), dz = t.p.z;
                // The door is 300 wide and 330 tall. The 25-wide band round it gets diagonal
                // hazard stripes, because the decal runs along x + z.
                if (dx < 150 && dz < 330) {
                    s = paint::panels(t.p.x / 150 + 1, dz / 110, steel, 3);
                    // A dark seam 6 wide splits the two leaves.
                    if (dx < 3) s.albedo = {0.02f, 0.02f, 0.02f};
                    // The emblem is centred 200 up: a ring between radius 40 and 50, and a bar 12
                    // wide and 60 tall through its middle.
                    const float e = std::hypot(t.p.x, dz - 200);
                    if (e < 50 && e > 40) s.emit = hex(0x40ff90);
                    if (e < 30 && std::fabs(t.p.x) < 6) s.emit = hex(0x40ff90);
                } else if (dx < 175 && dz < 355) {
                    s = paint::decal(s, (t.p.x + t.p.z) / 40, 0.5f, -1e6f, 0, 1e6f, 1, 0, hex(0x101010), hex(0xd0a020));
                }
            }
            return paint::wear(s, t.u * 5, t.v * 5, 0.45f, 13);
        });
    }
    // The tubes: pedestal, glass, green liquid, the specimen, the cap.
    Mesh fittings, glass, liquid, specimens, pipes;
    // n counts the tubes 0 to 7 in the inner loop's step. Each tube's cell is a quarter of the
    // atlas across and half of it down, so n = 5 gives {0.25, 0.5, 0.5, 1}.
    int n = 0;
    for (float y : tubeY)
        for (int s = -1; s <= 1; s += 2, ++n) {
            const Vec at{tubeX * float(s), y, 0};
            const Rect cell{float(n % 4) / 4, float(n / 4) / 2, float(n % 4 + 1) / 4, float(n / 4 + 1) / 2};
            Mesh ped = lathe({{0, 0}, {72, 0}, {72, 12}, {62, 20}, {62, 46}, {0, 46}}, 14);
            Mesh cap = lathe({{0, 286}, {64, 286}, {64, 300}, {50, 318}, {24, 326}, {0, 330}}, 14);
            // The pedestal takes the lower half of the tube's cell and the cap the upper half.
            ped.fitUv({cell.u0, cell.v0, cell.u1, cell.v0 + (cell.v1 - cell.v0) * 0.5f});
            cap.fitUv({cell.u0, cell.v0 + (cell.v1 - cell.v0) * 0.5f, cell.u1, cell.v1});
            fittings.add(ped.move(at)).add(cap.move(at));
            // The glass runs from the pedestal's top at 46 up to 286, where the cap starts. It is
            // never baked and shows the canvas painted above.
            glass.add(cylinder(56, 240, 14, false).move(at + Vec{0, 0, 46}));
            // The liquid's radius is 52, just inside the glass's 56.
            Mesh liq = lathe({{0, 48}, {52, 48}, {52, 270}, {0, 276}}, 12);
            liq.fitUv(cell);
            liquid.add(liq.move(at));
            // A curled shape: a bent, bulging sausage with a head.
            std::vector<Vec> spine;
            for (int k = 0; k <= 8; ++k) {
                // Each spine turns 4.2 radians round a circle of radius 16 while rising from 120
                // to 216. Adding n starts each tube's specimen at a different angle.
                const float a = float(k) / 8 * 4.2f + float(n);
                spine.push_back({16 * std::cos(a), 16 * std::sin(a), 120 + 12 * float(k)});
            }
            // The radius is 9 at t = 0, 21 mid-body, and after t = 0.7 a head term is added, so t
            // = 1 gives 9 + 0 + 9 = 18.
            Mesh body = sweep(circleSection(1, 7), spine, [](float t) { return 9 + 12 * std::sin(t * kPi) + 10 * std::max(0.0f, t - 0.7f) * 3; });
            // The turn comes before the move, so it spins the specimen about its own tube's axis.
            body.rotate(rotZ(float(n) * 1.3f));
            body.fitUv(cell);
            specimens.add(body.move(at));
            // Pipes from the cap up and along the ceiling.
            Mesh pipe = sweep(circleSection(7, 6), {at + Vec{0, 0, 326}, at + Vec{0, 0, 370}, at + Vec{-float(s) * 20, 0, 392},
                                                    Vec{tubeX * float(s) * 0.55f, y, 396}});
            // Halving v squeezes the tube pipes into v 0 to 0.5. That leaves 0.5 to 1 for the two
            // long runs.
            pipe.fitUv({cell.u0, cell.v0 * 0.5f, cell.u1, cell.v1 * 0.5f});
            pipes.add(pipe);
        }
    for (int s = -1; s <= 1; s += 2) {
        Mesh run = sweep(circleSection(11, 8), {{tubeX * float(s) * 0.55f, Y0 + 20, 396}, {tubeX * float(s) * 0.55f, Y1 - 20, 396}});
        run.fitUv({0, s < 0 ? 0.5f : 0.75f, 1, s < 0 ? 0.75f : 1});
        pipes.add(run);
    }
    set.object("fittings", fittings, "fittings").bake([&](const Texel& t) {
        Surface s = paint::metal(t.u * 10, t.p.z / 30, steel, 21);
        // Grooves fall every 23 units of height.
        if (std::fmod(t.p.z, 23.0f) < 2) s.cavity = 0.4f;
        // The glowing band is chosen by absolute height, so only the pedestals between 20 and 40
        // get it, never the caps.
        if (t.p.z > 20 && t.p.z < 40) s = paint::strips(t.u, t.p.z / 20, hex(0x30ff80), 1, 0.2f, s);
        return paint::wear(s, t.u * 6, t.v * 6, 0.5f, 25);
    });
    set.object("glass", glass, "glass");
    set.object("liquid", liquid, "liquid").bake([&](const Texel& t) {
        Surface s;
        s.albedo = {0, 0, 0};
        const float depth = paint::smoothstep(290, 40, t.p.z);
        const paint::Cell c = paint::cellular(t.u * 60, t.p.z / 8, 33);
        // Only cells whose id exceeds 0.75 hold a bubble, and only near their centre.
        const float bubble = paint::smoothstep(0.25f, 0.15f, c.f1) * (c.id > 0.75f ? 1.0f : 0.0f);
        s.emit = hex(0x0c5a2c) * (0.35f + 0.4f * depth) + hex(0x80ffb0) * (bubble * 0.5f) +
                 hex(0x1a8040) * (0.25f * paint::fbm2(t.u * 14, t.p.z / 40, 3, 35));
        return s;
    });
    set.object("specimens", specimens, "specimen").bake([&](const Texel& t) {
        Surface s;
        const float v = paint::fbm2(t.u * 30, t.v * 30, 4, 41);
        s.albedo = mix(hex(0x1a1410), hex(0x5a4030), v);
        s.emit = hex(0x061a0c) * v;
        return s;
    });
    set.object("pipes", pipes, "pipes").bake([&](const Texel& t) {
        Surface s = paint::metal(t.u * 3, t.v * 30, paint::palette({0x080604, 0x30200e, 0x6a4a20, 0xb08840, 0xf0d090}), 45);
        if (std::fmod(t.v * 30, 1.0f) < 0.08f) s.cavity = 0.3f;
        return paint::wear(s, t.u * 4, t.v * 20, 0.55f, 47);
    });
    // The ceiling lamps: glowing panels with halos.
    {
        Mesh lamps;
        for (int k = 0; k < 5; ++k) {
            Mesh q = quad(40, 90, 1, 2);
            // The panels are flipped to face down, 8 below the ceiling. Their flares hang 30 below
            // it at the same y.
            q.rotate(rotX(kPi)).move({0, -20 + 380 * float(k), H - 8});
            lamps.add(q.fitUv({0, 0, 1, 1}));
            set.flare("lamp" + std::to_string(k), {0, -20 + 380 * float(k), H - 30}, {110, 1.4f, 0.9f, {0}, 1, true});
        }
        set.object("lamps", lamps, "lamps").bake([&](const Texel& t) {
            Surface s;
            s.albedo = {0, 0, 0};
            // edge is the uv distance to the nearest border. The glow fades to zero there, and
            // every sixth of v has a dimmer bar.
            const float edge = std::min({t.u, 1 - t.u, t.v, 1 - t.v});
            s.emit = hex(0xd0f0ff) * paint::smoothstep(0.02f, 0.12f, edge) * (std::fmod(t.v * 6, 1.0f) > 0.15f ? 1.0f : 0.4f);
            return s;
        });
    }
    set.halo("halo") = paint::haloPicture(hex(0xc0e8ff), hex(0x60ffb0), 6, 21);

    // The camera: down the middle of the hall, a slow pass along the left
    // row, then up and round to look back over the whole lab.
    set.camera.add(0, 700, dolly({-40, Y0 + 80, 200}, {40, 380, 190}, {-220, 260, 150}, {-180, 900, 160}, 60));
    set.camera.add(700, 1300, glide({{120, 420, 250}, {140, 760, 180}, {100, 1120, 230}}, {-tubeX, 900, 150}, 64));
    set.camera.add(1300, frames, orbit({0, 900, 150}, 620, 210, 3.4f, 2.75f, 62, 640, 230));
    set.write(out);
}

}  // namespace forge
