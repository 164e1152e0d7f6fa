// particles.cpp: the two wide pictures the particle part slides past each other
// before its rings open. The part keeps three quarters of the previous frame
// and a quarter of the new one, each shifted down a bit first, so every 5-bit
// channel shows about five steps darker than painted and anything below a
// quarter of full light vanishes: both pictures are painted bright. Behind,
// a gas nebula in magenta, teal and ember with dark dust lanes and a ringed
// planet that slides in to the lower left, the middle of the last view kept
// dim for the rings; in front, added, what gives light: a comet, star
// clusters with spikes and glowing filaments.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

// A star with four diffraction spikes.
void spikedStar(Canvas& c, float x, float y, float size, Rgb col) {
    glow(c, x, y, size * 3.0f, col * 0.25f);
    glow(c, x, y, size, col);
    for (int k = 0; k < 2; ++k) {
        const float len = size * 5.0f;
        for (int s = -int(len); s <= int(len); ++s) {
            const float f = 1.0f - std::fabs(float(s)) / len;
            const Rgb v = col * (0.5f * f * f);
            if (k == 0) c.add(int(x) + s, int(y), v);
            else c.add(int(x), int(y) + s, v);
        }
    }
}

// The gas: domain-warped fractal noise, its density coloured from deep blue
// through teal and magenta to ember, cut by dark dust lanes.
Rgb nebula(float x, float y) {
    const float wx = fbm(x / 140, y / 140, 151, 4), wy = fbm(x / 140 + 9, y / 140 + 4, 152, 4);
    const float u = x / 95 + 2.2f * wx, v = y / 95 + 2.2f * wy;
    const float dens = fbm(u, v, 153, 5);
    const float hue = fbm(x / 260 + 20, y / 200, 154, 3) + 0.25f * (fbm(u * 1.5f, v * 1.5f, 160, 2) - 0.5f);
    const Rgb cool = ramp({{0.0f, {0.05f, 0.08f, 0.25f}}, {0.45f, {0.1f, 0.45f, 0.6f}}, {1.0f, {0.55f, 0.9f, 0.95f}}}, dens);
    const Rgb warm = ramp({{0.0f, {0.2f, 0.04f, 0.25f}}, {0.45f, {0.75f, 0.2f, 0.55f}}, {1.0f, {1.0f, 0.7f, 0.45f}}}, dens);
    Rgb c = mix(cool, warm, std::clamp((hue - 0.38f) * 3.5f, 0.0f, 1.0f));
    // Fine grain of the gas, which also hides the steps the trails cut.
    c = c * (0.8f + 0.4f * valueNoise(x / 2.5f, y / 2.5f, 161));
    const float lanes = fbm(u * 1.8f + 5, v * 1.8f, 155, 4);
    const float dust = std::clamp((lanes - 0.5f) * 4.0f, 0.0f, 1.0f);
    return c * (0.35f + 1.1f * dens * dens) * (1.0f - 0.75f * dust);
}

Canvas back() {
    Canvas c(640, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) {
            // The last view (columns 319 to 638) keeps its middle dim: the
            // rings open there.
            const float dx = (float(x) - 479) / 150, dy = (float(y) - 120) / 110;
            const float hollow = 0.35f + 0.65f * std::clamp(std::sqrt(dx * dx + dy * dy) - 0.2f, 0.0f, 1.0f);
            c.at(x, y) = nebula(float(x), float(y)) * hollow;
        }
    stars(c, 900, 156, 0.9f);
    Rng r(157);
    for (int i = 0; i < 14; ++i) {
        const float x = r.range(0, 640), y = r.range(0, 240);
        glow(c, x, y, r.range(2, 4), hsv(r.range(0.5f, 0.7f), 0.3f, 0.9f));
    }
    // The ringed planet low at the left of the last view, lit from behind
    // and to the right: a bright crescent and a night side that hides the gas;
    // its rings pass in front below and behind above.
    const float px = 372, py = 226, pr = 64;
    const V3 sun = normalize(V3{0.8f, -0.45f, -0.1f});
    auto ringAt = [&](float x, float y, float& k) {
        const float rx = (x - px) / (pr * 2.2f), ry = (y - py) / (pr * 2.2f * 0.24f);
        const float e = std::sqrt(rx * rx + ry * ry);
        k = 0;
        if (e > 0.52f && e < 1.0f) {
            const float r = (e - 0.52f) / 0.48f;
            // Bands of dust, a dark gap two thirds out, a thin bright edge.
            k = 0.45f + 0.55f * fbm(r * 14, 0.5f, 159, 3);
            if (std::fabs(r - 0.66f) < 0.05f) k *= 0.15f;
            k *= 0.55f + 0.45f * std::clamp(-rx * 1.2f + 0.4f, 0.0f, 1.0f);   // lit on the sun's side
        }
        return ry < 0;   // the far half of the rings
    };
    for (int y = 100; y < 240; ++y)
        for (int x = 200; x < 560; ++x) {
            const float fx = float(x), fy = float(y);
            float ring = 0;
            const bool far = ringAt(fx, fy, ring);
            const float dx = (fx - px) / pr, dy = (fy - py) / pr, d2 = dx * dx + dy * dy;
            const Rgb ringCol = Rgb{1.0f, 0.82f, 0.6f} * ring;
            if (far && ring > 0) c.at(x, y) = mix(c.at(x, y), ringCol, 0.8f);
            if (d2 < 1) {
                const V3 n{dx, dy, std::sqrt(1 - d2)};
                const float lit = std::fmax(0.0f, dot(n, V3{sun.x, sun.y, -sun.z}));
                const float lat = dy + 0.18f * dx;
                const float bands = 0.55f + 0.3f * std::sin(lat * 19 + 4 * fbm(fx / 22, fy / 5, 158, 4)) + 0.15f * fbm(fx / 6, fy / 2, 162, 2);
                Rgb surf = mix(Rgb{0.78f, 0.5f, 0.34f}, Rgb{1.0f, 0.88f, 0.68f}, bands) * (0.02f + 1.3f * lit);
                if (std::fabs(lat - 0.2f) < 0.06f) surf = surf * 0.4f;   // the rings' shadow
                surf = surf + Rgb{0.3f, 0.55f, 1.0f} * (std::pow(1 - n.z, 4.0f) * (0.2f + 0.8f * lit));   // lit air at the limb
                c.at(x, y) = mix(c.at(x, y), surf, std::clamp((1 - d2) * pr, 0.0f, 1.0f));
            }
            if (!far && ring > 0) c.at(x, y) = mix(c.at(x, y), ringCol, 0.8f);
        }
    bloom(c, 0.7f, 5, 0.4f);
    return c;
}

Canvas front() {
    Canvas c(640, 240);
    // Filaments of glowing gas: thin bright ridges of noise, sparse.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) {
            const float n = fbm(float(x) / 70, float(y) / 45, 161, 4);
            const float ridge = std::pow(std::max(0.0f, 1.0f - std::fabs(n - 0.5f) * 7.0f), 3.0f);
            const float mask = std::clamp(fbm(float(x) / 160 + 3, float(y) / 160, 162, 3) * 2.5f - 1.0f, 0.0f, 1.0f);
            c.at(x, y) = mix(Rgb{0.2f, 0.5f, 0.9f}, Rgb{0.9f, 0.3f, 0.7f}, float(x) / 640) * (0.45f * ridge * mask);
        }
    blur(c, 2.5f);
    // A comet crossing the first view, its tail away from the light.
    {
        const float hx = 545, hy = 70;
        for (int s = 0; s < 160; ++s) {
            const float t = float(s) / 160;
            const float x = hx - 190 * t, y = hy - 38 * t + 10 * t * t;
            glow(c, x, y, 3 + 10 * t, Rgb{0.25f, 0.55f, 0.9f} * (0.18f * (1 - t)));
            glow(c, x + 4 * t, y + 14 * t, 2 + 6 * t, Rgb{0.9f, 0.75f, 0.5f} * (0.08f * (1 - t)));
        }
        glow(c, hx, hy, 14, Rgb{0.6f, 0.8f, 1.0f} * 0.5f);
        glow(c, hx, hy, 3.5f, Rgb{1, 1, 1});
    }
    // Clusters of young stars with spikes.
    Rng r(163);
    const float clusters[4][2] = {{440, 190}, {600, 170}, {120, 50}, {250, 200}};
    for (const auto& k : clusters)
        for (int i = 0; i < 6; ++i) {
            const float x = k[0] + r.range(-26, 26), y = k[1] + r.range(-18, 18);
            spikedStar(c, x, y, r.range(1.2f, 2.6f), hsv(r.range(0.52f, 0.66f), 0.25f, r.range(0.6f, 1.0f)));
        }
    return c;
}

}  // namespace

void writeParticles(Output& out) {
    save15(out, "datas\\ptclback.gpk", back());
    save15(out, "datas\\im182.gpk", front());
}

}  // namespace forge::pics
