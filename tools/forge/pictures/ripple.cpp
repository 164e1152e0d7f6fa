// ripple.cpp: the rippled plane's pictures. Its opening flickers, darkened to
// between a quarter and two thirds, so the picture is lifted and its title
// set bold and white on a darkened sky: rings spreading on still water under
// a full moon, a hare watching from a stone, and the movement's title. Over
// the plane itself, later, a glass hare lit at its rims inside the rectangle
// the part adds (the rest black).
#include "tools/forge/pictures/common.h"

#include <algorithm>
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
    const V3 moon = normalize(V3{0.3f, 0.1f, 1});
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
    v.sunDir = normalize(V3{0.3f, 0.1f, 1});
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
    // Lifted: the part shows this darkened to between a quarter and two
    // thirds of its light, a new level every frame.
    exposeTo(c, 0.3f);
    // The sky behind the title kept dark, so the letters stand out at the
    // darkest flicker.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 320; ++x) {
            const float k = std::clamp((float(y) - 4) / 14, 0.0f, 1.0f) * std::clamp((82 - float(y)) / 20, 0.0f, 1.0f);
            c.at(x, y) = c.at(x, y) * (1 - 0.7f * k);
        }
    TypeStyle small;
    small.size = 10;
    small.weight = 0.15f;
    small.tracking = 0.7f;
    small.top = small.bottom = {0.85f, 0.9f, 1.0f};
    setText(c, "second movement", 160, 16, small);
    TypeStyle title;
    title.size = 28;
    title.weight = 0.17f;
    title.tracking = 0.14f;
    title.top = {1, 1, 1};
    title.bottom = {0.85f, 0.92f, 1.0f};
    title.glow = {0.1f, 0.16f, 0.35f};
    title.glowRadius = 7;
    title.shadow = {0, 0, 0.02f};
    title.shadowAlpha = 0.8f;
    title.shadowDx = 0;
    title.shadowDy = 3;
    title.shadowBlur = 3;
    setText(c, "STILL WATER", 160, 34, title);
    vignette(c, 0.3f);
    return c;
}

// A hare sitting up, looking to the right: haunch, chest, head, two long
// ears, forelegs and a tail; x to the right, y up, z away.
float hare(V3 p) {
    float d = sdEllipsoid(p - V3{-0.25f, 0.45f, 0}, V3{0.62f, 0.5f, 0.42f});                  // haunch
    d = smin(d, sdEllipsoid(rotZ(p - V3{0.2f, 0.78f, 0}, -0.5f), V3{0.36f, 0.5f, 0.32f}), 0.22f);   // chest
    const V3 h = p - V3{0.5f, 1.32f, 0};
    d = smin(d, sdEllipsoid(rotZ(h, 0.25f), V3{0.34f, 0.24f, 0.22f}), 0.14f);                  // head
    d = smin(d, sdEllipsoid(h - V3{0.3f, -0.06f, 0}, V3{0.12f, 0.1f, 0.1f}), 0.06f);            // muzzle
    for (float side : {-1.0f, 1.0f}) {
        const V3 e = rotX(rotZ(h - V3{-0.08f, 0.16f, side * 0.08f}, 0.35f + side * 0.12f), side * 0.18f);
        d = smin(d, sdEllipsoid(e - V3{0, 0.42f, 0}, V3{0.09f, 0.44f, 0.045f}), 0.05f);         // ears
        d = smin(d, sdCapsule(p, V3{0.3f, 0.6f, side * 0.14f}, V3{0.42f, 0.04f, side * 0.16f}, 0.065f), 0.06f);   // forelegs
        d = smin(d, sdEllipsoid(p - V3{-0.05f, 0.05f, side * 0.24f}, V3{0.42f, 0.08f, 0.12f}), 0.1f);            // hind feet
    }
    d = smin(d, sdSphere(p - V3{-0.86f, 0.42f, 0}, 0.13f), 0.06f);                               // tail
    return d;
}

// The hare the part lays over its water, three times over with a jitter
// once the music moves on: a glass hare lit only at its rims, cyan from the
// left and rose from the right, its reflection under it and moon dust around;
// everything else black, so the water shows through. Only (18, 61) to
// (245, 194) is added.
Canvas glassHare() {
    enum { kGlass, kEye };
    Canvas c(320, 200);
    View v;
    // The hare's middle, about (0, 1.15), sits at the middle of the added
    // rectangle, 28 pixels left of and below the canvas's.
    v.eye = {0.43f, 1.78f, -6.2f};
    v.target = {0.43f, 1.68f, 0};
    v.fov = 34;
    v.sun = {0.06f, 0.06f, 0.08f};
    v.sunDir = normalize(V3{0.2f, 0.9f, -0.3f});
    v.ambient = {0.004f, 0.006f, 0.01f};
    v.lights = {{{-2.6f, 1.6f, 1.8f}, {0.25f, 0.8f, 1.0f}, 5}, {{2.6f, 1.8f, 1.5f}, {1.0f, 0.35f, 0.7f}, 5}};
    v.shadows = false;
    v.maxDist = 12;
    // A black studio with two long softboxes behind, one each side: the glass
    // shows them along its edges.
    v.sky = [](V3 d) {
        // Outside the camera's own cone (|x| < 0.45 ahead), so the
        // background stays black.
        const float k = std::clamp((std::fabs(d.x) - 0.5f) * 2.5f, 0.0f, 1.0f);
        return (d.x < 0 ? Rgb{0.2f, 0.75f, 1.0f} : Rgb{1.0f, 0.3f, 0.65f}) * (1.8f * k * k);
    };
    v.materials = {{{0.01f, 0.012f, 0.02f}, {}, {}, 0.9f, 70, 1.0f}, {{0, 0, 0}, {1.2f, 1.1f, 1.0f}, {0.3f, 0.3f, 0.4f}, 0, 1, 0}};
    // The rims: light where the surface turns away from the eye, cyan on the
    // hare's left, rose on its right, as glass edges catch the two boxes.
    const V3 eye = v.eye;
    v.surface = [eye](int mat, V3 p, V3 n, Rgb&, Rgb& emit) {
        if (mat != kGlass) return;
        const V3 toEye = normalize(eye - p);
        const float rim = std::pow(1.0f - std::fabs(dot(n, toEye)), 3.0f);
        const float side = std::clamp(n.x * 1.5f + 0.5f, 0.0f, 1.0f);
        emit = emit + mix(Rgb{0.2f, 0.75f, 1.0f}, Rgb{1.0f, 0.3f, 0.65f}, side) * (1.3f * rim) +
               Rgb{0.6f, 0.7f, 1.0f} * (0.5f * std::pow(std::fmax(0.0f, n.y), 8.0f) * rim);
    };
    const SceneFn scene = [](V3 p) {
        Sample s{hare(p), kGlass};
        const float eye = sdSphere(p - V3{0.66f, 1.38f, -0.17f}, 0.035f);
        if (eye < s.d) s = {eye, kEye};
        return s;
    };
    march(c, scene, v, 18, 61, 246, 195);
    // The reflection in the still water under it: the picture flipped about
    // the feet, fading and broken by ripples.
    const int feet = 188;
    for (int y = feet; y < 195; ++y)
        for (int x = 18; x < 246; ++x) {
            const int src = 2 * feet - y;
            const float wob = 1.5f * std::sin(float(y) * 1.7f);
            const int sx = std::clamp(x + int(std::lround(wob)), 18, 245);
            const float fade = 0.4f * (1 - float(y - feet) / 8);
            c.at(x, y) = c.at(x, y) + c.at(sx, std::max(src, 61)) * fade;
        }
    // Moon dust drifting round it.
    Rng r(71);
    for (int i = 0; i < 40; ++i) {
        const float x = r.range(24, 240), y = r.range(66, 176), k = r.uniform();
        glow(c, x, y, 1.0f + 1.5f * k, mix(Rgb{0.3f, 0.8f, 1.0f}, Rgb{1.0f, 0.5f, 0.8f}, r.uniform()) * (0.15f + 0.4f * k * k));
    }
    bloom(c, 0.25f, 4, 0.8f);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x < 18 || x >= 246 || y < 61 || y >= 195) c.at(x, y) = {};
    return c;
}

}  // namespace

void writeRipple(Output& out) {
    save15(out, "datas\\lapin2.gpk", stillWater());
    save15(out, "datas\\option.gpk", glassHare());
}

}  // namespace forge::pics
