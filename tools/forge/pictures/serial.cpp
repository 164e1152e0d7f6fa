// serial.cpp: the serial still picture, held for some seventeen seconds: the
// machine-city of Vorn at dusk, seen down an avenue of lit towers towards the
// great machine on the horizon.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

enum { kGround, kTower, kSpire, kRing, kBeacon, kLamp };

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
        // Setbacks on the taller ones: a narrower block above 60% of the
        // height, a crown on top, a mast with a warning light.
        if (h > 4.5f) {
            d = std::fmin(d, sdBox(V3{lx, p.y - h * 1.15f, lz}, V3{w * 0.7f, h * 0.15f, w * 0.7f}));
            d = std::fmin(d, sdBox(V3{lx, p.y - h * 1.3f - 0.5f, lz}, V3{w * 0.4f, 0.5f, w * 0.4f}));
            d = std::fmin(d, sdCapsule(V3{lx, p.y, lz}, V3{0.2f, h * 1.3f + 1.0f, 0.1f}, V3{0.2f, h * 1.3f + 2.6f, 0.1f}, 0.04f));
        }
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
    const float ring = sdTorus(rotX(q - V3{0, 22, 0}, 0.95f), 6.5f, 0.22f);
    if (ring < s.d) s = {ring, kRing};
    const float beacon = sdSphere(q - V3{0, 32.2f, 0}, 0.5f);
    if (beacon < s.d) s = {beacon, kBeacon};
    // Street lamps down both sides of the avenue, one every eight units.
    if (p.z > -2 && p.z < 66 && std::fabs(p.x) < 4) {
        const float lz = std::fmod(p.z + 2, 8.0f) - 4.0f;
        const V3 l{std::fabs(p.x) - 3.2f, p.y, lz};
        const float post = std::fmin(sdCapsule(l, V3{0, 0, 0}, V3{0, 2.6f, 0}, 0.05f), sdCapsule(l, V3{0, 2.6f, 0}, V3{-0.5f, 2.75f, 0}, 0.04f));
        if (post < s.d) s = {post, kSpire};
        const float head = sdSphere(l - V3{-0.55f, 2.68f, 0}, 0.1f);
        if (head < s.d) s = {head, kLamp};
    }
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
        {{0.2f, 0.2f, 0.2f}, {2.2f, 1.6f, 1.0f}, {0.8f, 0.55f, 0.3f}, 0, 1, 0},  // street lamps
    };
    v.lights = {{{0, 6, 8}, {0.5f, 0.35f, 0.2f}, 14}};
    v.surface = [](int mat, V3 p, V3 n, Rgb& albedo, Rgb& emit) {
        if (mat == kGround) {
            // Lane lines down the avenue, glowing faintly.
            const float lane = std::fabs(std::fabs(p.x) - 2.6f);
            if (lane < 0.05f && std::fmod(p.z + 100, 3.0f) < 1.6f) emit = emit + Rgb{0.5f, 0.35f, 0.2f};
            return;
        }
        if (mat != kTower) return;
        // A red warning light at the top of each mast.
        const float h = towerHeight(int(std::floor(p.x / 4)), int(std::floor(p.z / 4)));
        if (h > 4.5f && p.y > h * 1.3f + 2.35f) {
            emit = emit + Rgb{2.5f, 0.25f, 0.15f};
            return;
        }
        if (std::fabs(n.y) > 0.5f) return;
        // Windows on the walls: rows of lit panes, some dark.
        const float along = std::fabs(n.x) > 0.5f ? p.z : p.x;
        const float fy = p.y * 4.0f, fa = along * 4.5f;
        const int wy = int(std::floor(fy)), wa = int(std::floor(fa));
        const float ly = fy - float(wy), la = fa - float(wa);
        if (ly > 0.3f && ly < 0.8f && la > 0.25f && la < 0.75f && p.y > 0.4f) {
            const float k = hash01(wa, wy, uint32_t(int64_t(std::floor(p.x * 0.25f) * 31 + std::floor(p.z * 0.25f))));
            // Whole floors lit or dark together, a few panes of cold light.
            const float floorLit = hash01(wy, int(std::floor(p.x * 0.25f)) * 7 + int(std::floor(p.z * 0.25f)), 5);
            if (k > 0.35f && floorLit > 0.4f)
                emit = emit + mix(Rgb{1.0f, 0.7f, 0.35f}, Rgb{0.5f, 0.8f, 1.0f}, k > 0.92f ? 1.0f : 0.0f) * (0.45f + 0.55f * k);
            else albedo = albedo * 0.6f;
        }
    };
    march(c, city, v);
    // Light scattered in the dusk air: the sky's brightest parts smeared
    // towards the sun behind the machine, falling off away from it.
    {
        float sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const Rgb p = c.at(x, y);
                const float l = p.r + p.g + p.b;
                if (l > 4.0f) { sx += float(x) * l; sy += float(y) * l; sw += l; }
            }
        const float cx = sw > 0 ? sx / sw : 170, cy = sw > 0 ? sy / sw : 110;
        Canvas bright(320, 240);
        for (size_t i = 0; i < c.px.size(); ++i) {
            const Rgb p = c.px[i];
            const float l = 0.3f * p.r + 0.59f * p.g + 0.11f * p.b;
            if (l > 0.55f) bright.px[i] = p * std::min(1.0f, l - 0.55f);
        }
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                Rgb sum{};
                float decay = 1;
                for (int k = 0; k < 40; ++k) {
                    const float t = float(k) / 40 * 0.85f;
                    const int qx = int(float(x) + (cx - float(x)) * t), qy = int(float(y) + (cy - float(y)) * t);
                    sum = sum + bright.at(qx, qy) * decay;
                    decay *= 0.96f;
                }
                c.at(x, y) = c.at(x, y) + Rgb{1.0f, 0.62f, 0.4f} * (0.05f * (sum.r + sum.g + sum.b) / 3);
            }
    }
    // Craft crossing the sky with their lights drawn out into streaks.
    {
        const float craft[4][4] = {{30, 60, 118, 48}, {210, 34, 300, 44}, {96, 24, 150, 20}, {250, 86, 286, 90}};
        for (const auto& k : craft) {
            for (int s = 0; s <= 40; ++s) {
                const float t = float(s) / 40;
                glow(c, k[0] + (k[2] - k[0]) * t, k[1] + (k[3] - k[1]) * t, 1.4f, Rgb{1.0f, 0.85f, 0.7f} * (0.08f + 0.3f * t * t));
            }
            glow(c, k[2], k[3], 2.5f, Rgb{1.0f, 0.95f, 0.9f});
            glow(c, k[2] - 3, k[3] + 1, 1.5f, Rgb{1.0f, 0.2f, 0.15f});
        }
    }
    bloom(c, 0.6f, 6, 0.5f);
    vignette(c, 0.35f);
    grain(c, 0.012f, 3);
    save15(out, "datas\\serial.gpk", c);
}

}  // namespace forge::pics
