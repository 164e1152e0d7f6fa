// credits.cpp: the credits part's scene: a brass orrery under a planetarium
// dome. A glowing sun hangs in three turning gimbal rings; six planets on
// long arms sweep round it over a marble floor inlaid with their orbits; the
// camera pushes in, circles, skims the planets and rises over the sun.
#include "tools/forge/kit/scene.h"
#include "tools/forge/music/modplay.h"
#include "tools/forge/music/music.h"
#include "tools/forge/scenes/common.h"
#include "formats/xm_writer.h"

#include <array>
#include <cmath>
#include <filesystem>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

namespace {

// The frames of the scene on which the four credit cards show, one span per
// card. The scene runs a frame a tick from the part's start, which comes when
// the first module leaves position 0; a card shows while position 3 or 4 plays
// rows 0 to 15 or 32 to 48. Read from the module the forge has just written
// (composed again when it is not there), so the spans follow the music's
// layout.
std::vector<std::array<int, 2>> cardSpans(const Output& out) {
    const std::string file = out.root + "/vorn-1.xm";
    const std::string bytes = std::filesystem::exists(file) ? slurp(file) : xm::writeXm(makeVorn1());
    const std::vector<TickStatus> ticks = simulateTicks(bytes, 70 * 300);
    std::vector<std::array<int, 2>> spans;
    int start = -1;
    for (int t = 0; t < int(ticks.size()); ++t) {
        const TickStatus& s = ticks[size_t(t)];
        if (start < 0) {
            if (s.order != 0) start = t;
            continue;
        }
        if (s.order >= 5) break;
        const bool card = (s.order == 3 || s.order == 4) && (s.row <= 15 || (s.row >= 32 && s.row <= 48));
        if (card && (spans.empty() || spans.back()[1] != t - start - 1)) spans.push_back({t - start, t - start});
        else if (card) spans.back()[1] = t - start;
    }
    return spans;
}

// The camera with other shots laid over some spans of frames; between them
// the first camera runs on as if it had never been left.
kit::Shots overlay(const kit::Shots& base, const std::vector<std::array<int, 2>>& spans, const std::vector<kit::Shot>& shots, int frames) {
    std::vector<int> edges{0, frames};
    for (const kit::Shots::Entry& e : base.entries) edges.push_back(e.first);
    for (const auto& s : spans) edges.insert(edges.end(), {s[0], s[1]});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    kit::Shots out;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int a = edges[k], b = edges[k + 1];
        if (a < 0 || b > frames || a >= b) continue;
        int inside = -1;
        for (size_t i = 0; i < spans.size(); ++i)
            if (a >= spans[i][0] && b <= spans[i][1]) inside = int(i);
        if (inside >= 0) {
            const int s0 = spans[size_t(inside)][0], s1 = spans[size_t(inside)][1];
            const kit::Shot shot = shots[size_t(inside) % shots.size()];
            out.add(a, b, [shot, a, b, s0, s1](float t) { return shot((float(a) + t * float(b - a - 1) - float(s0)) / float(std::max(1, s1 - s0 - 1))); }, false);
        } else {
            out.add(a, b, [base, a, b](float t) { return base.at(a + int(std::lround(t * float(b - a - 1)))); }, false);
        }
    }
    return out;
}

}  // namespace

void writeCreditsScene(Output& out) {
    const int frames = 3584;
    Set set({"scenes\\intro\\", "scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex", "SCENES\\INTRO\\INTROM27.GPK", frames},
            "intr");
    // Inside the dome, and out to where the credit shots stand.
    set.bounds = {{-2300, -2300, 20}, {2300, 2300, 760}, 2250, {0, 0, 0}};
    const Vec sun{0, 0, 230};
    paint::Lighting& L = set.lighting;
    L.lights.push_back({sun, hex(0xffc070), 2.2f, 420});
    L.lights.push_back({{-300, -500, 820}, hex(0x6080c0), 0.5f, 900});
    L.sky = hex(0x1a2040);
    L.ground = hex(0x140c06);
    L.eye = {0, -600, 300};
    L.occluders.push_back(paint::Occluder::ball(sun, 40));

    const paint::Palette brass = paint::palette({0x1a0e04, 0x5a3a14, 0xa87a34, 0xe8c070, 0xfff0c0});
    const paint::Palette marble = paint::palette({0x101014, 0x2a2630, 0x6a6070, 0xb0a8b0, 0xe8e0e0});

    // Textures and materials. The first three are drawn in perspective.
    set.material("dome", PERSPECTIVE, "dome");
    set.material("floor", PERSPECTIVE, "flor");
    set.material("brass", PERSPECTIVE, "brss");
    set.material("planets", PERSPECTIVE, "plnt");
    set.material("rings", ENV, "env");
    set.material("sun", ADD, "sun");
    set.texture("env").canvas = paint::studioEnvironment(hex(0x2a1808), hex(0x182038), hex(0xffd890), hex(0x80a0ff), 5);
    set.halo("halo") = paint::haloPicture(hex(0xffb050), hex(0xff7020), 12, 3);

    // The dome: its inside, stars and a zodiac band over brass ribs.
    {
        std::vector<Vec2> prof;
        for (int k = 0; k <= 8; ++k) {
            const float a = float(k) / 8 * kPi / 2;
            prof.push_back({880 * std::sin(a), 880 * std::cos(a)});
        }
        Mesh dome = lathe(prof, 24);
        set.object("dome", dome, "dome").bake([&](const Texel& t) {
            Surface s;
            const float ang = std::atan2(t.p.y, t.p.x) / (2 * kPi) + 0.5f;
            const float el = std::atan2(t.p.z, std::hypot(t.p.x, t.p.y)) / (kPi / 2);
            s.albedo = mix(hex(0x06081a), hex(0x141838), el) * (0.7f + 0.6f * paint::fbm2(ang * 8, el * 4, 4, 11));
            const float rib = std::fabs(std::fmod(ang * 24 + 0.5f, 1.0f) - 0.5f);
            if (rib < 0.02f && el < 0.92f) { s.albedo = brass.at(0.55f); s.gloss = 0.4f; }
            const float band = std::fabs(el - 0.18f);
            if (band < 0.05f) {
                s.albedo = mix(brass.at(0.3f), brass.at(0.6f), paint::fbm2(ang * 40, el * 8, 2, 4));
                if (std::fabs(std::fmod(ang * 12, 1.0f) - 0.5f) < 0.04f) s.emit = hex(0x604010);
            }
            const paint::Cell c = paint::cellular(ang * 60, el * 18, 7, 60);
            const float star = std::exp(-c.f1 * c.f1 * 200) * (c.id > 0.6f ? 1.0f : 0.0f);
            const float milky = paint::smoothstep(0.55f, 0.8f, paint::fbm2(ang * 6 + el * 2, el * 3, 5, 21)) * 0.25f;
            s.emit = s.emit + hex(0xd0d8ff) * (star * (0.4f + c.id)) + hex(0x304070) * milky;
            return s;
        });
    }
    // The floor: marble rings of tiles with the planets' orbits inlaid.
    const float orbits[6] = {250, 320, 390, 470, 560, 650};
    {
        Mesh floor = lathe({{880, 0}, {700, 0}, {520, 0}, {360, 0}, {220, 0}, {110, 0}, {0, 0}}, 24);
        set.object("floor", floor, "floor").bake([&](const Texel& t) {
            const float r = std::hypot(t.p.x, t.p.y), a = std::atan2(t.p.y, t.p.x) / (2 * kPi) + 0.5f;
            const float ring = std::floor(r / 70);
            Surface s = paint::tiles(a * (8 + ring * 6), r / 70, marble, 0.04f, 3);
            for (float o : orbits)
                if (std::fabs(r - o) < 4) { s.albedo = brass.at(0.7f); s.gloss = 0.6f; s.cavity = 1; }
            // A compass star round the pedestal.
            const float star = std::fabs(std::cos(a * 2 * kPi * 4));
            if (r > 115 && r < 110 + 90 * std::pow(star, 8.0f)) s.albedo = mix(brass.at(0.5f), brass.at(0.8f), star);
            return paint::wear(s, t.u * 3, t.v * 3, 0.3f, 9);
        });
    }
    // The pedestal and the hub the arms turn on.
    {
        Mesh ped = lathe({{0, 0}, {130, 0}, {130, 16}, {100, 22}, {60, 40}, {34, 60}, {28, 120}, {36, 150}, {60, 162}, {60, 170}, {0, 170}},
                         20);
        ped.fitUv({0, 0, 1, 0.4f});
        Mesh hub = lathe({{0, 170}, {18, 170}, {14, 210}, {8, 214}, {0, 214}}, 12);
        hub.fitUv({0, 0.4f, 1, 0.5f});
        ped.add(hub);
        set.object("pedestal", ped, "brass").bake([&](const Texel& t) {
            Surface s = paint::metal(t.u * 6, t.p.z / 60, brass, 2);
            if (std::fmod(t.p.z, 30.0f) < 2.0f) s.cavity = 0.3f;
            return paint::wear(s, t.u * 4, t.p.z / 80, 0.35f, 5);
        });
    }
    // Arms and planets: each planet rides its arm, and turns on itself.
    const uint32_t planetColour[6] = {0xc08040, 0x4070c0, 0xb04020, 0xd0b080, 0x60a080, 0x9080c0};
    const float rates[6] = {0.0045f, 0.0032f, 0.0024f, 0.0017f, 0.0012f, 0.0009f};
    const float sizes[6] = {24, 32, 27, 48, 40, 34};
    for (int i = 0; i < 6; ++i) {
        const float R = orbits[i], h = 150 + 14 * float(i % 3), phase = float(i) * 2.1f;
        const std::string n = std::to_string(i);
        Mesh arm = bevelBox({R / 2, 3.5f, 2.5f}, 1.0f);
        arm.move({R / 2, 0, h});
        Mesh rod = cylinder(2, 52, 6, false);
        rod.move({R, 0, h - 52});
        const Rect cell{float(i % 3) / 3, 0.5f + float(i / 3) / 4, float(i % 3 + 1) / 3, 0.5f + float(i / 3 + 1) / 4};
        arm.fitUv({cell.u0, cell.v0, cell.u1, cell.v0 + (cell.v1 - cell.v0) * 0.8f});
        rod.fitUv({cell.u0, cell.v0 + (cell.v1 - cell.v0) * 0.82f, cell.u1, cell.v1});
        arm.add(rod);
        set.object("arm" + n, arm, "brass", spin({0, 0, 0}, {}, {0, 0, 1}, rates[i], phase)).bake([&](const Texel& t) {
            return paint::wear(paint::metal(t.u * 8, t.v * 2, brass, 3 + uint32_t(i)), t.u * 5, t.v * 5, 0.25f, 7);
        });
        Mesh planet = sphere(sizes[i], 12, 8);
        planet.fitUv({float(i % 3) / 3, float(i / 3) / 2, float(i % 3 + 1) / 3, float(i / 3 + 1) / 2});
        const Rgb base = hex(planetColour[i]);
        const PoseFn orbit = [=](int f) {
            const float a = phase + rates[i] * float(f);
            return Pose{{R * std::cos(a), R * std::sin(a), h - 52 - sizes[i]}, rotZ(0.02f * float(f)) * rotX(0.3f)};
        };
        set.object("planet" + n, planet, "planets", orbit).bake([&](const Texel& t) {
            Surface s;
            const Vec d = normalize(t.p - orbit(0).pos);
            const float lat = d.z, lon = std::atan2(d.y, d.x);
            const float bands = paint::fbm2(lon * 0.3f, lat * 6 + 3 * paint::fbm2(lon, lat * 2, 3, uint32_t(i)), 4, 5 + uint32_t(i));
            s.albedo = mix(base * 0.35f, base * 1.2f, bands);
            if (i == 1 || i == 4) {   // seas and clouds
                const float land = paint::fbm2(lon * 1.2f + 3, lat * 2.5f, 5, 31 + uint32_t(i));
                s.albedo = land > 0.52f ? mix(hex(0x4a6a30), hex(0xa09060), land) : hex(0x183870);
                s.albedo = mix(s.albedo, {0.9f, 0.9f, 0.95f}, paint::smoothstep(0.6f, 0.75f, paint::fbm2(lon * 2, lat * 5, 4, 41)));
            }
            s.gloss = 0.15f;
            return s;
        });
    }
    // The sun and its three gimbal rings.
    {
        Mesh s = sphere(40, 16, 10);
        set.object("sun", s, "sun", spin(sun, {}, {0, 0, 1}, 0.01f)).bake([&](const Texel& t) {
            Surface x;
            x.albedo = {0, 0, 0};
            const float n = paint::fbm2(t.u * 12, t.v * 8, 5, 77);
            const float k = paint::smoothstep(0.3f, 0.8f, n);
            x.emit = mix(hex(0x802000), hex(0xffe080), k) * 1.3f;
            return x;
        });
        const float R[3] = {70, 98, 126};
        const Vec axes[3] = {{1, 0, 0}, {0, 1, 0.3f}, {0.5f, 0, 1}};
        const float speed[3] = {0.011f, -0.008f, 0.006f};
        for (int i = 0; i < 3; ++i) {
            Mesh ring = torus(R[i], 3.5f + float(i), 28, 5);
            set.object("ring" + std::to_string(i), ring, "rings", spin(sun, rotX(0.5f * float(i)), axes[i], speed[i]));
        }
    }
    set.flare("sunlight", sun, {260, 1, 1, {0}, 1, true});

    // While a card shows, the scene is drawn in wire over it: the camera
    // steps out of the dome and looks up past it, so the wire planetarium
    // fills the lower part of the frame (the dome's far half up to row 110,
    // the orrery below row 175) and the card's words, above row 100, stay
    // clear of every line. Each card circles a different side. A span starts
    // a few frames late, inside the card's white flash, and holds a few
    // frames past its end.
    std::vector<std::array<int, 2>> spans;
    for (const auto& s : cardSpans(out))
        if (s[0] + 4 < frames) spans.push_back({s[0] + 4, std::min(frames, s[1] + 8)});
    std::vector<kit::Shot> cards;
    for (int i = 0; i < 4; ++i) {
        const float a = 0.5f + 1.55f * float(i);
        cards.push_back(orbit({0, 0, 820}, 2100, -420, a, a + 0.3f, 56));
    }
    // The camera: a push in, a circle, a skim past the planets, a rise over
    // the sun. A cut that falls near a card's start moves onto it, under the
    // flash.
    int cut[6] = {0, 900, 1788, 2682, 3200, frames};
    for (int k = 1; k < 5; ++k)
        for (const auto& s : spans)
            if (std::abs(s[0] - cut[k]) < 60 && s[0] > cut[k - 1] && s[0] < cut[k + 1]) cut[k] = s[0];
    kit::Shots base;
    base.add(cut[0], cut[1], establish({0, 0, 180}, {0, -700, 420}, {-120, -540, 280}, 55));
    base.add(cut[1], cut[2], orbit({0, 0, 170}, 580, 120, -0.2f, 2.2f, 50, 520, 60));
    base.add(cut[2], cut[3], glide({{560, 260, 110}, {380, -360, 90}, {-160, -470, 130}, {-500, -120, 180}, {-360, 380, 220}}, {0, 0, 190}, 50));
    base.add(cut[3], cut[4], reveal({0, 0, 230}, {380, 560, 90}, {260, 420, 520}, 55));
    base.add(cut[4], cut[5], orbit({0, 0, 200}, 480, 360, 3.8f, 5.2f, 55, 640, 200));
    set.camera = overlay(base, spans, cards, frames);
    set.write(out);
}

}  // namespace forge
