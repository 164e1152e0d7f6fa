// serial.cpp: the serial still picture, held for some seventeen seconds: the
// machine-city of Vorn at dusk, seen down an avenue of lit towers towards the
// great machine on the horizon.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

enum { kGround, kTower, kSpire, kRing, kBeacon };

float towerHeight(int cx, int cz) {
    const float h = hash01(cx, cz, 7);
    return 1.5f + 9.0f * h * h + (std::abs(cx) > 3 ? 3.0f * hash01(cx, cz, 8) : 0.0f);
}

Sample city(V3 p) {
    Sample s{p.y, kGround};
    // Towers on a 4-unit grid, the avenue (|x| < 3) left open.
    const float cell = 4.0f;
    const int cx = int(std::floor(p.x / cell)), cz = int(std::floor(p.z / cell));
    if (cx != 0 && cx != -1 && p.z > -2) {
        const float lx = p.x - (float(cx) + 0.5f) * cell, lz = p.z - (float(cz) + 0.5f) * cell;
        const float h = towerHeight(cx, cz);
        const float w = 1.1f + 0.5f * hash01(cx, cz, 9);
        float d = sdBox(V3{lx, p.y - h * 0.5f, lz}, V3{w, h * 0.5f, w});
        // A narrower crown on the tall ones.
        if (h > 6) d = std::fmin(d, sdBox(V3{lx, p.y - h - 0.8f, lz}, V3{w * 0.55f, 0.8f, w * 0.55f}));
        // Never step past the cell: the next tower may be taller.
        const float bx = cell * 0.5f - std::fabs(lx), bz = cell * 0.5f - std::fabs(lz);
        d = std::fmin(d, std::fmax(std::fmin(bx, bz), 0.0f) + 0.3f);
        if (d < s.d) s = {d, kTower};
    }
    // The great machine at the avenue's end: a spire with a glowing ring.
    const V3 q = p - V3{0, 0, 70};
    float spire = sdCylinder(q - V3{0, 14, 0}, 2.2f - 0.06f * std::fmax(q.y, 0.0f), 14);
    spire = smin(spire, sdSphere(q - V3{0, 29, 0}, 2.4f), 1.5f);
    spire = std::fmin(spire, sdBox(q - V3{0, 3, 0}, V3{7, 3, 5}));
    if (spire < s.d) s = {spire, kSpire};
    const float ring = sdTorus(rotX(q - V3{0, 22, 0}, 0.25f), 6.5f, 0.22f);
    if (ring < s.d) s = {ring, kRing};
    const float beacon = sdSphere(q - V3{0, 32.2f, 0}, 0.5f);
    if (beacon < s.d) s = {beacon, kBeacon};
    return s;
}

Rgb duskSky(V3 d) {
    const float y = std::clamp(d.y, -0.2f, 1.0f);
    Rgb c = ramp({{-0.2f, {0.9f, 0.45f, 0.25f}},
                  {0.0f, {1.0f, 0.55f, 0.28f}},
                  {0.08f, {0.75f, 0.3f, 0.35f}},
                  {0.25f, {0.3f, 0.12f, 0.3f}},
                  {0.6f, {0.06f, 0.04f, 0.14f}},
                  {1.0f, {0.02f, 0.02f, 0.06f}}},
                 y);
    // The low sun behind the machine, and its haze.
    const V3 sun = normalize(V3{0.12f, 0.06f, 1});
    const float k = std::fmax(0.0f, dot(d, sun));
    c = c + Rgb{1.0f, 0.6f, 0.3f} * (0.5f * std::pow(k, 18.0f)) + Rgb{1.0f, 0.9f, 0.7f} * std::pow(k, 700.0f) * 3.0f;
    return c;
}

}  // namespace

void writeSerial(Output& out) {
    Canvas c(320, 240);
    View v;
    v.eye = {0.3f, 2.2f, -4};
    v.target = {-0.4f, 6.5f, 40};
    v.fov = 58;
    v.roll = 0.03f;
    v.sunDir = normalize(V3{0.12f, 0.06f, 1});
    v.sun = {1.0f, 0.6f, 0.35f};
    v.ambient = {0.16f, 0.1f, 0.22f};
    v.sky = duskSky;
    v.fog = {0.75f, 0.36f, 0.32f};
    v.fogDensity = 0.022f;
    v.maxDist = 120;
    v.maxSteps = 110;
    v.shadowSteps = 20;
    v.materials = {
        {{0.12f, 0.1f, 0.12f}, {}, {}, 0.6f, 40, 0.35f},           // wet ground
        {{0.22f, 0.2f, 0.26f}, {}, {}, 0.2f, 16, 0},                // towers
        {{0.1f, 0.09f, 0.12f}, {}, {}, 0.5f, 30, 0.2f},             // the machine
        {{0.2f, 0.2f, 0.2f}, {1.6f, 0.9f, 0.5f}, {0.9f, 0.5f, 0.2f}, 0, 1, 0},   // its ring
        {{0.2f, 0.2f, 0.2f}, {2, 0.4f, 0.3f}, {1.5f, 0.2f, 0.1f}, 0, 1, 0},      // beacon
    };
    v.lights = {{{0, 6, 8}, {0.5f, 0.35f, 0.2f}, 14}};
    v.surface = [](int mat, V3 p, V3 n, Rgb& albedo, Rgb& emit) {
        if (mat == kGround) {
            // Lane lines down the avenue, glowing faintly.
            const float lane = std::fabs(std::fabs(p.x) - 2.6f);
            if (lane < 0.05f && std::fmod(p.z + 100, 3.0f) < 1.6f) emit = emit + Rgb{0.5f, 0.35f, 0.2f};
            return;
        }
        if (mat != kTower || std::fabs(n.y) > 0.5f) return;
        // Windows on the walls: rows of lit panes, some dark.
        const float along = std::fabs(n.x) > 0.5f ? p.z : p.x;
        const float fy = p.y * 2.2f, fa = along * 2.6f;
        const int wy = int(std::floor(fy)), wa = int(std::floor(fa));
        const float ly = fy - float(wy), la = fa - float(wa);
        if (ly > 0.3f && ly < 0.8f && la > 0.25f && la < 0.75f && p.y > 0.4f) {
            const float h = hash01(wa, wy, uint32_t(int64_t(std::floor(p.x * 0.25f) * 31 + std::floor(p.z * 0.25f))));
            if (h > 0.55f) emit = emit + mix(Rgb{1.0f, 0.7f, 0.35f}, Rgb{0.5f, 0.8f, 1.0f}, h > 0.9f ? 1.0f : 0.0f) * (0.5f + 0.6f * h);
            else albedo = albedo * 0.6f;
        }
    };
    march(c, city, v);
    bloom(c, 0.6f, 6, 0.5f);
    vignette(c, 0.35f);
    grain(c, 0.012f, 3);
    save15(out, "datas\\serial.gpk", c);
}

}  // namespace forge::pics
