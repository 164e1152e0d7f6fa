// ripple.cpp: the rippled plane's pictures. Its opening flickers, darkened to
// between a quarter and two thirds, so the title is bright: rings spreading
// on still water under a full moon, a hare watching from a stone, and the
// movement's title. Over the plane itself, later, a neon hare drawn in lines
// inside the rectangle the part adds (the rest black).
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace forge::pics {
namespace {

enum { kWater, kStone, kHare, kMoon };

Sample pond(V3 p) {
    const float r = std::hypot(p.x - 0.8f, p.z - 6.0f);
    const float wave = 0.035f * std::sin(r * 7.0f) * std::exp(-r * 0.25f);
    Sample s{(p.y - wave) * 0.8f, kWater};
    float stone = sdEllipsoid(p - V3{-2.3f, -0.1f, 3.4f}, V3{1.1f, 0.45f, 0.8f});
    if (stone < s.d) s = {stone, kStone};
    // The hare: body, head, two long ears.
    const V3 h = p - V3{-2.4f, 0.35f, 3.4f};
    float hare = sdEllipsoid(h - V3{0, 0.25f, 0}, V3{0.32f, 0.3f, 0.26f});
    hare = smin(hare, sdEllipsoid(h - V3{0.24f, 0.62f, 0}, V3{0.15f, 0.14f, 0.13f}), 0.08f);
    hare = smin(hare, sdCapsule(h, V3{0.2f, 0.72f, 0.04f}, V3{0.12f, 1.18f, 0.06f}, 0.045f), 0.04f);
    hare = smin(hare, sdCapsule(h, V3{0.26f, 0.72f, -0.04f}, V3{0.3f, 1.15f, -0.1f}, 0.045f), 0.04f);
    if (hare < s.d) s = {hare, kHare};
    return s;
}

Rgb nightSky(V3 d) {
    const float y = std::clamp(d.y, 0.0f, 1.0f);
    Rgb c = ramp({{0, {0.12f, 0.16f, 0.3f}}, {0.25f, {0.04f, 0.06f, 0.16f}}, {1, {0.01f, 0.01f, 0.04f}}}, y);
    const V3 moon = normalize(V3{0.3f, 0.14f, 1});
    const float k = dot(d, moon);
    if (k > 0.9988f) c = Rgb{1.3f, 1.3f, 1.2f};
    c = c + Rgb{0.3f, 0.35f, 0.5f} * (0.35f * std::pow(std::fmax(0.0f, k), 60.0f));
    // Sparse stars.
    const int sx = int(std::floor(d.x * 300)), sy = int(std::floor(d.y * 300));
    if (d.y > 0.05f && hash01(sx, sy, 81) > 0.996f) c = c + Rgb{0.6f, 0.6f, 0.7f} * hash01(sx, sy, 82);
    return c;
}

Canvas stillWater() {
    Canvas c(320, 240);
    View v;
    v.eye = {0, 1.1f, -2.5f};
    v.target = {0, 0.9f, 8};
    v.fov = 55;
    v.sunDir = normalize(V3{0.3f, 0.14f, 1});
    v.sun = {0.5f, 0.55f, 0.7f};
    v.ambient = {0.05f, 0.06f, 0.12f};
    v.sky = nightSky;
    v.maxDist = 80;
    v.fog = {0.08f, 0.1f, 0.2f};
    v.fogDensity = 0.03f;
    v.materials = {
        {{0.02f, 0.03f, 0.05f}, {}, {}, 1.5f, 120, 0.9f},
        {{0.2f, 0.2f, 0.22f}, {}, {}, 0.3f, 20, 0},
        {{0.08f, 0.07f, 0.07f}, {}, {}, 0.2f, 10, 0},
    };
    march(c, pond, v);
    bloom(c, 0.6f, 6, 0.7f);
    TypeStyle small;
    small.size = 9;
    small.weight = 0.12f;
    small.tracking = 0.8f;
    small.top = small.bottom = {0.75f, 0.8f, 0.95f};
    setText(c, "second movement", 160, 30, small);
    TypeStyle title;
    title.size = 24;
    title.weight = 0.1f;
    title.tracking = 0.4f;
    title.top = {1, 1, 1};
    title.bottom = {0.7f, 0.8f, 1.0f};
    title.glow = {0.08f, 0.12f, 0.25f};
    title.glowRadius = 6;
    setText(c, "STILL WATER", 160, 46, title);
    vignette(c, 0.4f);
    return c;
}

// Strokes of a neon drawing: each a polyline of points.
void neon(Canvas& c, const std::vector<std::array<float, 2>>& pts, Rgb color) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        line(c, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], color, 1.3f);
        line(c, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], color * 0.25f, 3.5f);
    }
}

std::vector<std::array<float, 2>> ellipse(float cx, float cy, float rx, float ry, float a0, float a1) {
    std::vector<std::array<float, 2>> pts;
    for (int i = 0; i <= 40; ++i) {
        const float a = a0 + (a1 - a0) * float(i) / 40;
        pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return pts;
}

Canvas neonHare() {
    // Only (18, 61) to (245, 194) is added; the hare sits inside it.
    Canvas c(320, 200);
    const Rgb pink{1.0f, 0.35f, 0.75f}, cyan{0.3f, 0.9f, 1.0f};
    neon(c, ellipse(120, 150, 52, 34, 0.2f, 6.1f), pink);       // body
    neon(c, ellipse(168, 118, 22, 18, 0, 2 * kPi), pink);        // head
    neon(c, {{160, 102}, {150, 80}, {146, 70}, {152, 68}, {164, 92}, {166, 100}}, cyan);   // ears
    neon(c, {{172, 100}, {176, 78}, {182, 66}, {187, 70}, {182, 92}, {178, 102}}, cyan);
    neon(c, ellipse(66, 150, 9, 9, 0, 2 * kPi), cyan);            // tail
    neon(c, {{92, 182}, {120, 184}, {146, 182}}, pink);
    glow(c, 176, 114, 3, Rgb{1, 1, 1});                           // eye
    bloom(c, 0.3f, 5, 0.7f);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x < 18 || x >= 246 || y < 61 || y >= 195) c.at(x, y) = {};
    return c;
}

}  // namespace

void writeRipple(Output& out) {
    save15(out, "datas\\lapin2.gpk", stillWater());
    save15(out, "datas\\option.gpk", neonHare());
}

}  // namespace forge::pics
