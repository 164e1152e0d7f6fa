// fan.cpp: the fan part's pictures. During the flashes a band of the first is
// added over a darkened still and the wire scene: a web of nerves and
// synapses lit in magenta and cyan, black around it. The part ends on the
// second, held for several seconds: Madame, a porcelain bust in profile in a
// red room, the great fan turning on the wall behind her.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

Canvas nerves() {
    // Only rows 71 to 179 are ever shown.
    Canvas c(256, 256);
    Rng r(71);
    struct Node { float x, y, k; };
    std::vector<Node> nodes;
    for (int i = 0; i < 34; ++i) nodes.push_back({r.range(10, 246), r.range(80, 172), r.uniform()});
    for (size_t i = 0; i < nodes.size(); ++i)
        for (size_t j = i + 1; j < nodes.size(); ++j) {
            const float d = std::hypot(nodes[i].x - nodes[j].x, nodes[i].y - nodes[j].y);
            if (d > 48) continue;
            // A slightly bowed fibre between two cells.
            const float mx = (nodes[i].x + nodes[j].x) / 2 + r.range(-8, 8), my = (nodes[i].y + nodes[j].y) / 2 + r.range(-6, 6);
            const Rgb col = mix(Rgb{0.9f, 0.2f, 0.7f}, Rgb{0.2f, 0.8f, 1.0f}, r.uniform()) * (0.5f * (1 - d / 60));
            for (int s = 0; s < 24; ++s) {
                const float t0 = float(s) / 24, t1 = float(s + 1) / 24;
                auto bez = [&](float t, float a, float m, float b) { return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * m + t * t * b; };
                line(c, bez(t0, nodes[i].x, mx, nodes[j].x), bez(t0, nodes[i].y, my, nodes[j].y), bez(t1, nodes[i].x, mx, nodes[j].x),
                     bez(t1, nodes[i].y, my, nodes[j].y), col, 0.9f);
            }
        }
    for (const Node& n : nodes) {
        glow(c, n.x, n.y, 9 + 8 * n.k, Rgb{0.35f, 0.1f, 0.4f} * (0.5f + n.k));
        glow(c, n.x, n.y, 2.5f, Rgb{1.0f, 0.8f, 1.0f});
    }
    bloom(c, 0.4f, 4, 0.6f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (y < 71 || y >= 180) c.at(x, y) = {};
            else c.at(x, y) = c.at(x, y) * std::min(1.0f, std::min(float(y - 71), float(179 - y)) / 10.0f);
    return c;
}

enum { kWall, kSkin, kFan, kHair, kLamp };

Sample madameScene(V3 p) {
    Sample s{4.0f - p.z, kWall};
    s.d = std::fmin(s.d, p.y + 2.2f);
    // The bust, facing left: head, neck, shoulders, hair gathered in a bun.
    const V3 h = p - V3{0.5f, 0.3f, 0.8f};
    float skin = sdEllipsoid(h, V3{0.62f, 0.78f, 0.7f});
    skin = smin(skin, sdEllipsoid(h - V3{-0.48f, -0.38f, 0}, V3{0.22f, 0.3f, 0.32f}), 0.22f);   // jaw and chin
    skin = smin(skin, sdCapsule(h, V3{-0.62f, 0.02f, 0}, V3{-0.74f, -0.12f, 0}, 0.07f), 0.1f);  // nose
    skin = smin(skin, sdCylinder(h - V3{0.08f, -0.95f, 0}, 0.26f, 0.4f), 0.2f);
    skin = smin(skin, sdEllipsoid(h - V3{0.15f, -1.75f, 0}, V3{1.3f, 0.5f, 0.55f}), 0.3f);
    if (skin < s.d) s = {skin, kSkin};
    float hair = sdEllipsoid(h - V3{0.18f, 0.22f, 0}, V3{0.6f, 0.72f, 0.72f});
    hair = smax(hair, -(h.x + 0.35f - 0.3f * h.y), 0.1f);
    hair = smin(hair, sdSphere(h - V3{0.62f, 0.55f, 0}, 0.3f), 0.12f);
    if (hair < s.d) s = {hair, kHair};
    // The fan on the wall behind: a hub and six blades.
    const V3 f = p - V3{-0.6f, 0.9f, 3.7f};
    const float ang = std::atan2(f.y, f.x);
    const float sector = 2 * kPi / 6;
    const float a = std::fmod(ang + 10 * sector, sector) - sector / 2;
    const float r = std::hypot(f.x, f.y);
    const V3 b{r * std::cos(a), r * std::sin(a), f.z};
    float fan = sdRoundBox(b - V3{1.3f, 0, 0}, V3{1.05f, 0.28f + 0.1f * (b.x - 0.3f), 0.03f}, 0.03f);
    fan = std::fmin(fan, sdCylinder(rotX(f, kPi / 2), 0.28f, 0.12f));
    fan = std::fmin(fan, sdTorus(rotX(f, kPi / 2), 2.45f, 0.04f));
    if (fan < s.d) s = {fan, kFan};
    const float lamp = sdSphere(p - V3{-2.2f, 2.4f, 1.5f}, 0.12f);
    if (lamp < s.d) s = {lamp, kLamp};
    return s;
}

Canvas madame() {
    Canvas c(320, 240);
    View v;
    v.eye = {-0.4f, 0.2f, -4.2f};
    v.target = {-0.1f, 0.3f, 1};
    v.fov = 50;
    v.sunDir = normalize(V3{-0.8f, 0.45f, -0.5f});
    v.sun = {1.0f, 0.45f, 0.3f};
    v.ambient = {0.08f, 0.03f, 0.05f};
    v.lights = {{{2.2f, 0.8f, 0.2f}, {0.3f, 0.6f, 0.9f}, 2.5f}, {{-2.2f, 2.3f, 1.5f}, {0.9f, 0.5f, 0.3f}, 3}};
    v.shadowSoftness = 8;
    v.materials = {
        {{0.45f, 0.1f, 0.08f}, {}, {}, 0.05f, 8, 0},
        {{0.9f, 0.85f, 0.8f}, {}, {}, 0.6f, 30, 0.15f},
        {{0.42f, 0.3f, 0.26f}, {}, {}, 0.9f, 30, 0.2f},
        {{0.15f, 0.05f, 0.08f}, {}, {}, 0.3f, 12, 0},
        {{0.2f, 0.2f, 0.2f}, {2, 1.3f, 0.7f}, {0.9f, 0.5f, 0.2f}, 0, 1, 0},
    };
    v.surface = [](int mat, V3 p, V3, Rgb& albedo, Rgb&) {
        if (mat == kWall) {
            // Slatted light through blinds across the wall.
            const float slat = std::fmod(std::fabs(p.y * 3.0f + p.x * 0.6f), 1.0f);
            albedo = albedo * (slat < 0.55f ? 1.3f : 0.45f);
        }
    };
    march(c, madameScene, v);
    bloom(c, 0.55f, 6, 0.5f);
    vignette(c, 0.55f);
    grain(c, 0.012f, 72);
    return c;
}

}  // namespace

void writeFan(Output& out) {
    save15(out, "datas\\mental.gpk", nerves());
    save15(out, "datas\\madame.gpk", madame());
}

}  // namespace forge::pics
