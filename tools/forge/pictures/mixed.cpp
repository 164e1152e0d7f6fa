// mixed.cpp: the letterboxed still of the mixed-picture part: a portrait of the
// show's dreaming machine, a porcelain head mended with gold, its eyes closed
// and glowing, under a halo of turning rings, a warm light breaking into rays
// behind it and its thoughts floating beside it as small lights.
#include "tools/forge/paint/texture.h"
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

enum { kShell, kLids, kHalo, kThought, kMetal };

Sample head(V3 p) {
    const V3 h = rotY(rotZ(p, -0.08f), -0.15f);
    float d = sdEllipsoid(h - V3{0, 0.25f, 0}, V3{0.95f, 1.15f, 1.0f});
    d = smin(d, sdRoundBox(h - V3{0, -0.62f, 0.18f}, V3{0.58f, 0.42f, 0.62f}, 0.28f), 0.35f);
    // Eye sockets and a seam across the face.
    for (float sx : {-0.36f, 0.36f}) d = smax(d, -sdEllipsoid(h - V3{sx, 0.16f, 0.92f}, V3{0.27f, 0.12f, 0.22f}), 0.06f);
    d = smax(d, -sdBox(h - V3{0, -0.18f, 0.9f}, V3{1.2f, 0.012f, 0.5f}), 0.01f);
    // Ear discs.
    float ears = sdCylinder(rotZ(h - V3{0, 0.15f, 0.05f}, kPi / 2), 0.34f, 1.0f);
    d = smin(d, ears, 0.05f);
    Sample s{d, kShell};
    // Neck and cables.
    float metal = sdCylinder(h - V3{0, -1.45f, -0.1f}, 0.32f, 0.6f);
    for (int i = 0; i < 3; ++i) {
        const float a = float(i) * 2.1f;
        metal = std::fmin(metal, sdCapsule(h, V3{0.25f * std::cos(a), -1.0f, -0.1f + 0.25f * std::sin(a)},
                                          V3{0.6f * std::cos(a), -2.4f, -0.5f + 0.3f * std::sin(a)}, 0.07f));
    }
    if (metal < s.d) s = {metal, kMetal};
    float lids = 1e9f;
    for (float sx : {-0.36f, 0.36f})
        lids = std::fmin(lids, sdCapsule(h, V3{sx - 0.2f, 0.14f + 0.0f, 0.86f}, V3{sx + 0.2f, 0.14f, 0.86f}, 0.022f));
    if (lids < s.d) s = {lids, kLids};
    // The halo: two rings turning above the head.
    const float halo = std::fmin(sdTorus(rotX(rotZ(p - V3{0.05f, 1.75f, 0}, 0.2f), 0.35f), 0.95f, 0.03f),
                                 sdTorus(rotX(rotZ(p - V3{0.05f, 1.8f, 0}, -0.3f), -0.2f), 0.7f, 0.02f));
    if (halo < s.d) s = {halo, kHalo};
    // Thoughts: small lights drifting up to the left.
    float thought = 1e9f;
    for (int i = 0; i < 9; ++i) {
        const float t = float(i);
        const V3 c{-1.5f - 0.35f * t + 0.3f * std::sin(t * 1.7f), 0.2f + 0.32f * t, 0.2f - 0.25f * std::cos(t * 2.3f)};
        thought = std::fmin(thought, sdSphere(p - c, 0.035f + 0.015f * std::fmod(t * 0.7f, 1.0f)));
    }
    if (thought < s.d) s = {thought, kThought};
    return s;
}

}  // namespace

void writeMixed(Output& out) {
    Canvas c(320, 200);
    View v;
    v.eye = {2.0f, 0.7f, 5.4f};
    v.target = {-0.55f, 0.45f, 0};
    v.fov = 42;
    v.sunDir = normalize(V3{-0.7f, 0.6f, 0.5f});
    v.sun = {1.0f, 0.85f, 0.7f};
    v.ambient = {0.1f, 0.08f, 0.2f};
    // A cold rim from behind on the right, the thoughts' violet on the
    // left, and warm light from behind the head.
    v.lights = {{{2.5f, 1.2f, -2.5f}, {0.4f, 0.8f, 1.2f}, 4}, {{-1.6f, 1.0f, 0.6f}, {0.6f, 0.4f, 1.0f}, 2},
                {{-0.6f, 0.9f, -2.2f}, {1.0f, 0.7f, 0.4f}, 3}};
    // Behind the head the dark opens onto a warm glow, cut into rays by
    // what stands in front of it (the rays turn about the head's axis as seen
    // from the eye).
    const V3 axis = normalize(V3{-0.05f, 0.55f, 0} - v.eye);
    const V3 side = normalize(cross(axis, V3{0, 1, 0})), up = cross(side, axis);
    v.sky = [axis, side, up](V3 d) {
        const float y = std::clamp(d.y * 1.5f + 0.5f, 0.0f, 1.0f);
        Rgb c = ramp({{0, {0.02f, 0.01f, 0.05f}}, {0.5f, {0.08f, 0.04f, 0.16f}}, {1, {0.02f, 0.03f, 0.09f}}}, y);
        const float ang = std::acos(std::clamp(dot(d, axis), -1.0f, 1.0f));
        const float phi = std::atan2(dot(d, up), dot(d, side));
        const float rays = std::pow(0.5f + 0.5f * std::cos(phi * 13 + 0.6f * std::sin(phi * 5)), 6.0f);
        c = c + Rgb{1.0f, 0.62f, 0.3f} * (0.55f * std::exp(-ang / 0.09f) + 0.22f * rays * std::exp(-ang / 0.22f));
        return c;
    };
    v.maxDist = 12;
    v.materials = {
        {{0.78f, 0.74f, 0.7f}, {}, {}, 0.7f, 40, 0.25f},
        {{0.1f, 0.1f, 0.1f}, {0.6f, 1.4f, 1.8f}, {0.3f, 0.7f, 1.0f}, 0, 1, 0},
        {{0.3f, 0.3f, 0.3f}, {1.4f, 1.1f, 0.6f}, {0.9f, 0.6f, 0.25f}, 0, 1, 0},
        {{0.3f, 0.3f, 0.3f}, {1.2f, 0.9f, 1.6f}, {0.8f, 0.5f, 1.2f}, 0, 1, 0},
        {{0.2f, 0.2f, 0.24f}, {}, {}, 0.9f, 60, 0.4f},
    };
    // Bokeh behind the head: soft discs of the dream's colours.
    Canvas back(320, 200);
    Rng r(5);
    for (int i = 0; i < 26; ++i) {
        const float x = r.range(0, 320), y = r.range(0, 200), rad = r.range(6, 22);
        glow(back, x, y, rad, hsv(r.range(0.55f, 0.85f), 0.6f, 0.12f + 0.1f * r.uniform()));
    }
    // The porcelain has been broken and mended with gold: veins of it
    // across the crown and down one cheek, shining on their own.
    v.surface = [](int mat, V3 p, V3, Rgb& albedo, Rgb& emit) {
        if (mat != kShell) return;
        const V3 h = rotY(rotZ(p, -0.08f), -0.15f) - V3{0, 0.25f, 0};
        const float lon = std::atan2(h.x, h.z), lat = std::atan2(h.y, std::hypot(h.x, h.z));
        const paint::Cell cell = paint::cellular(lon * 2.2f + 5, lat * 3.0f + 5, 181);
        const float reach = paint::fbm2(lon * 1.5f, lat * 1.5f, 3, 182);
        const float crack = 1.0f - std::clamp((cell.f2 - cell.f1) * 20.0f, 0.0f, 1.0f);
        if (crack > 0 && reach > 0.5f) {
            const float k = crack * std::clamp((reach - 0.5f) * 8.0f, 0.0f, 1.0f);
            albedo = mix(albedo, Rgb{0.9f, 0.65f, 0.2f}, k);
            emit = emit + Rgb{1.0f, 0.7f, 0.25f} * (0.9f * k);
        }
    };
    march(c, head, v);
    for (size_t i = 0; i < c.px.size(); ++i) c.px[i] = c.px[i] + back.px[i] * 0.5f;
    bloom(c, 0.55f, 7, 0.6f);
    vignette(c, 0.5f, 0.55f, 0.5f);
    grain(c, 0.01f, 11);
    save15(out, "datas\\mixi.gpk", c);
}

}  // namespace forge::pics
