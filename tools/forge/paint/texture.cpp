// texture.cpp: noise, patterns, glows, environments and the 256-colour quantizer.
#include "tools/forge/paint/texture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace paint {
namespace {

// The z input gives separate streams from one seed: cellular uses 7, the patterns below 1 to 3.
uint32_t hash3(int x, int y, int z, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2654435761u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Low 24 bits to 0..1 inclusive; 24 bits fit a float's mantissa exactly.
float unit(uint32_t h) { return float(h & 0xFFFFFF) / 16777215.0f; }
// Wraps negatives as well; a period of 0 or less leaves i as it is.
int wrap(int i, int period) { return period > 0 ? ((i % period) + period) % period : i; }
// Quintic ease 6t⁵ - 15t⁴ + 10t³: first and second derivatives are zero at 0 and 1, so noise shows
// no creases at lattice lines.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float fract(float x) { return x - std::floor(x); }

}  // namespace

// 0xRRGGBB into 0..1 channels: 0xff8000 gives {1, 128/255, 0}.
Rgb hex(uint32_t c) { return {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f}; }
Rgb mul(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb clamp01(Rgb a) { return {std::clamp(a.r, 0.0f, 1.0f), std::clamp(a.g, 0.0f, 1.0f), std::clamp(a.b, 0.0f, 1.0f)}; }
float luma(Rgb a) { return 0.3f * a.r + 0.59f * a.g + 0.11f * a.b; }
// Works with e0 > e1 as a falling edge: smoothstep(1, 0.85, r) is 1 up to 0.85 and 0 from 1, as
// haloPicture and softbox use it.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Stops are spaced evenly over 0..1; no stops give black and one stop gives itself. With three
// stops t = 0.75 scales to 1.5, so i = 1 and the result lies halfway from stop 1 to stop 2.
Rgb Palette::at(float t) const {
    if (stops.empty()) return {};
    if (stops.size() == 1) return stops[0];
    t = std::clamp(t, 0.0f, 1.0f) * float(stops.size() - 1);
    // Capping i at size - 2 lets t = 1 reach the last stop with a fraction of 1 instead of
    // indexing past the end.
    const size_t i = std::min(size_t(t), stops.size() - 2);
    return mix(stops[i], stops[i + 1], t - float(i));
}
Palette palette(std::initializer_list<uint32_t> colours) {
    Palette p;
    for (uint32_t c : colours) p.stops.push_back(hex(c));
    return p;
}

// Bilinear blend of four hashed lattice values with quintic weights; wrapping the lattice indices
// makes it tile every period cells.
float value2(float x, float y, uint32_t seed, int period) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = fade(x - float(xi)), fy = fade(y - float(yi));
    const auto c = [&](int i, int j) { return unit(hash3(wrap(i, period), wrap(j, period), 0, seed)); };
    const float a = c(xi, yi), b = c(xi + 1, yi), d = c(xi, yi + 1), e = c(xi + 1, yi + 1);
    return (a + (b - a) * fx) * (1 - fy) + (d + (e - d) * fx) * fy;
}

// Each lattice point gets a random direction from its hash and contributes its dot product with
// the offset to the sample, so the raw value is zero at lattice points.
float gradient2(float x, float y, uint32_t seed, int period) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = x - float(xi), fy = y - float(yi);
    const auto g = [&](int i, int j, float dx, float dy) {
        const float a = unit(hash3(wrap(i, period), wrap(j, period), 0, seed)) * 2 * 3.14159265f;
        return std::cos(a) * dx + std::sin(a) * dy;
    };
    const float u = fade(fx), v = fade(fy);
    const float a = g(xi, yi, fx, fy), b = g(xi + 1, yi, fx - 1, fy);
    const float c = g(xi, yi + 1, fx, fy - 1), d = g(xi + 1, yi + 1, fx - 1, fy - 1);
    const float n = (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
    // The raw value is centred on zero; it is shifted to 0.5, scaled by 0.9 and clamped to 0..1,
    // so lattice points sit at 0.5.
    return std::clamp(0.5f + n * 0.9f, 0.0f, 1.0f);
}

// Octaves come before the seed here, unlike forge::fbm; the seed steps by 131 and the period
// doubles with the frequency so tiling holds.
float fbm2(float x, float y, int octaves, uint32_t seed, int period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * gradient2(x, y, seed + uint32_t(o) * 131u, period);
        norm += amp;
        x *= 2;
        y *= 2;
        if (period > 0) period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Each octave folds the noise round 0.5 (1 there, 0 at either end) and squares it, so narrow
// bright ridges follow its middle values; no period is passed.
float ridged2(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        const float n = 1 - std::fabs(gradient2(x, y, seed + uint32_t(o) * 71u) * 2 - 1);
        sum += amp * n * n;
        norm += amp;
        x *= 2;
        y *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Two 2D layers of gradients at zi and zi + 1, blended by the eased z fraction.
float gradient3(float x, float y, float z, uint32_t seed) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y)), zi = int(std::floor(z));
    const float fx = x - float(xi), fy = y - float(yi), fz = z - float(zi);
    const auto g = [&](int i, int j, int k, float dx, float dy, float dz) {
        const uint32_t h = hash3(i, j, k, seed);
        // A unit direction from two hash values: an angle round z, and a height b in -1..1 with
        // horizontal radius sqrt(1 - b²).
        const float a = unit(h) * 2 * 3.14159265f, b = unit(h * 2654435761u + 1u) * 2 - 1;
        const float s = std::sqrt(std::max(0.0f, 1 - b * b));
        return std::cos(a) * s * dx + std::sin(a) * s * dy + b * dz;
    };
    const float u = fade(fx), v = fade(fy), w = fade(fz);
    float r[2];
    for (int k = 0; k < 2; ++k) {
        const float a = g(xi, yi, zi + k, fx, fy, fz - float(k)), b = g(xi + 1, yi, zi + k, fx - 1, fy, fz - float(k));
        const float c = g(xi, yi + 1, zi + k, fx, fy - 1, fz - float(k)), d = g(xi + 1, yi + 1, zi + k, fx - 1, fy - 1, fz - float(k));
        r[k] = (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
    }
    return std::clamp(0.5f + (r[0] + (r[1] - r[0]) * w) * 0.9f, 0.0f, 1.0f);
}

float fbm3(float x, float y, float z, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * gradient3(x, y, z, seed + uint32_t(o) * 131u);
        norm += amp;
        x *= 2;
        y *= 2;
        z *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// One jittered feature point per cell, searched over the 3×3 cells round the sample; f1 and f2 are
// the nearest and second nearest distances, id a 0..1 tag of the nearest point.
Cell cellular(float x, float y, uint32_t seed, int period) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    // 9 exceeds any distance the 3×3 search can reach (under 2√2), so the first two points always
    // replace it.
    Cell c{9, 9, 0};
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            // Only the hash input wraps; points keep their unwrapped positions, so distances stay
            // continuous across the tile edge.
            const uint32_t h = hash3(wrap(xi + i, period), wrap(yi + j, period), 7, seed);
            const float px = float(xi + i) + unit(h), py = float(yi + j) + unit(h * 2246822519u + 3u);
            const float d = std::hypot(px - x, py - y);
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
                c.id = unit(h * 3266489917u + 7u);
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    return c;
}

Surface bricks(float u, float v, const Palette& p, float mortar, uint32_t seed) {
    const float row = std::floor(v);
    // Odd rows shift by half a brick; negative odd rows give -1, still true, so they shift as
    // well.
    const float uu = u + (int(row) % 2 ? 0.5f : 0.0f);
    const float col = std::floor(uu);
    const float fu = uu - col, fv = v - row;
    // Distance to the nearest brick edge, with v distances counted double, so horizontal joints
    // are half as thick in v as vertical ones in u.
    const float edge = std::min({fu, 1 - fu, (fv) * 2, (1 - fv) * 2}) ;
    const float id = unit(hash3(int(col), int(row), 1, seed));
    Surface s;
    const float grain = fbm2(u * 6, v * 12, 3, seed + 5);
    s.albedo = p.at(0.35f + 0.4f * id + 0.25f * (grain - 0.5f));
    // m is 0 in the mortar and rises to 1 over its last 40% onto the brick face; the mortar takes
    // the dark end of the palette at 0.12.
    const float m = smoothstep(mortar * 0.6f, mortar, edge);
    s.albedo = mix(p.at(0.12f) * (0.8f + 0.3f * grain), s.albedo, m);
    s.bump = m * (0.8f + 0.2f * grain);
    // Low cavity in the joints darkens ambient light there through lightAt.
    s.cavity = 0.45f + 0.55f * m;
    s.gloss = 0.05f;
    return s;
}

Surface tiles(float u, float v, const Palette& p, float grout, uint32_t seed) {
    const float cu = std::floor(u), cv = std::floor(v);
    const float fu = u - cu, fv = v - cv;
    const float edge = std::min({fu, 1 - fu, fv, 1 - fv});
    const float id = unit(hash3(int(cu), int(cv), 2, seed));
    // Checker parity picks palette 0.62 or 0.5; an odd sum gives 1 or -1, both off the checker.
    const bool checker = (int(cu) + int(cv)) % 2 == 0;
    Surface s;
    const float n = fbm2(u * 3, v * 3, 3, seed + 9);
    s.albedo = p.at((checker ? 0.62f : 0.5f) + 0.1f * id + 0.15f * (n - 0.5f));
    const float m = smoothstep(grout * 0.5f, grout, edge);
    s.albedo = mix(p.at(0.1f), s.albedo, m);
    s.bump = m;
    s.cavity = 0.5f + 0.5f * m;
    // Only tile faces are glossy; the grout stays matt.
    s.gloss = 0.55f * m;
    return s;
}

Surface panels(float u, float v, const Palette& p, uint32_t seed, bool rivets) {
    const float cu = std::floor(u), cv = std::floor(v);
    const float fu = u - cu, fv = v - cv;
    const float edge = std::min({fu, 1 - fu, fv, 1 - fv});
    const float id = unit(hash3(int(cu), int(cv), 3, seed));
    Surface s;
    const float n = fbm2(u * 4, v * 4, 4, seed + 11);
    s.albedo = p.at(0.45f + 0.18f * id + 0.2f * (n - 0.5f));
    // The seam darkens the outer 3% of each panel, fully dark within 0.8% of its edge.
    const float seam = smoothstep(0.008f, 0.03f, edge);
    s.albedo = s.albedo * (0.35f + 0.65f * seam);
    s.bump = 0.3f + 0.7f * seam;
    s.cavity = 0.4f + 0.6f * seam;
    s.gloss = 0.35f;
    // A raised lip just inside the seam catches light.
    const float lip = smoothstep(0.03f, 0.05f, edge) * (1 - smoothstep(0.05f, 0.07f, edge));
    // The lip peaks at edge 0.05 and vanishes below 0.03 and above 0.07.
    s.albedo = s.albedo + Rgb{0.08f, 0.08f, 0.08f} * lip;
    if (rivets) {
        // Six rivets, three along u in each of two v rows. Inside a rivet albedo, bump and gloss
        // are replaced by dome shading; a ring from 0.028 to 0.04 only lowers cavity, once per
        // nearby rivet.
        for (float ru : {0.06f, 0.5f, 0.94f})
            for (float rv : {0.06f, 0.94f}) {
                const float d = std::hypot(fu - ru, fv - rv);
                if (d < 0.028f) {
                    const float h = 1 - d / 0.028f;
                    s.albedo = p.at(0.75f) * (0.6f + 0.5f * h);
                    s.bump = 0.7f + 0.3f * h;
                    s.gloss = 0.7f;
                } else if (d < 0.04f) {
                    s.cavity *= 0.6f;
                }
            }
    }
    return s;
}

Surface stone(float u, float v, const Palette& p, uint32_t seed) {
    const Cell c = cellular(u, v, seed);
    const float n = fbm2(u * 4, v * 4, 5, seed + 3);
    // f2 - f1 is zero on the border between two cells, so crack is 0 along borders and 1 from 0.08
    // inwards, darkening albedo and cavity in the seams.
    const float crack = smoothstep(0.0f, 0.08f, c.f2 - c.f1);
    Surface s;
    s.albedo = p.at(0.3f + 0.35f * c.id + 0.35f * (n - 0.5f)) * (0.4f + 0.6f * crack);
    s.bump = crack * (0.6f + 0.4f * n);
    s.cavity = 0.4f + 0.6f * crack;
    s.gloss = 0.08f;
    return s;
}

// k = 1/scale turns world units into noise units; steep weights the strata bands, and flatter
// ground takes an extra lighter term.
Surface rock(float x, float y, float z, float steep, const Palette& p, float scale, uint32_t seed) {
    const float k = 1.0f / scale;
    // Strata: bands of height bent by a slow warp, some harder (lighter).
    const float warp = fbm2(x * k * 0.12f, y * k * 0.12f, 3, seed) * 4;
    // One band per 2·scale of height, moved by the warp so the bands wander.
    const float layer = z * k * 0.5f + warp;
    const float band = 0.5f + 0.5f * std::sin(layer * 2 * 3.14159265f);
    // Gullies: ridged noise stretched down the slope.
    const float gully = ridged2(x * k * 0.6f + 11, y * k * 0.6f + z * k * 0.15f, 3, seed + 5);
    const float grain = fbm2(x * k, y * k + z * k * 0.5f, 3, seed + 9);
    Surface s;
    // Gullies come from ridged noise with z added to its y input, dragging ridges along height so
    // they stretch down slopes; they lift both albedo and cavity.
    s.albedo = p.at(0.3f + 0.18f * band * steep + 0.25f * grain + 0.12f * (1 - steep)) * (0.8f + 0.3f * smoothstep(0.35f, 0.85f, gully));
    s.cavity = 0.55f + 0.45f * smoothstep(0.2f, 0.7f, gully);
    s.bump = 0.4f + 0.4f * band;
    s.gloss = 0.05f;
    return s;
}

Surface metal(float u, float v, const Palette& p, uint32_t seed) {
    // v is sampled 60 times denser than u, stretching the noise into fine streaks along u.
    const float brush = fbm2(u * 1.5f, v * 90, 3, seed);
    const float blot = fbm2(u * 3, v * 3, 4, seed + 1);
    Surface s;
    s.albedo = p.at(0.45f + 0.3f * (brush - 0.5f) + 0.3f * (blot - 0.5f));
    // Cavity stays at Surface's default.
    s.gloss = 0.7f;
    s.bump = 0.5f + 0.1f * brush;
    return s;
}

Surface glass(float u, float v, Rgb tint, uint32_t seed) {
    Surface s;
    const float streak = fbm2(u * 2, v * 24, 3, seed);
    // Bright along the two edges of a tube (u near 0.25 and 0.75 face sideways).
    const float rim = std::pow(std::fabs(std::sin(u * 2 * 3.14159265f)), 6.0f);
    // Black albedo leaves only emission, so scene lights don't change glass. The rim term
    // |sin(2πu)|⁶ is 1 at u = 0.25 and 0.75 and already 0.125 at u = 0.125.
    s.albedo = {0, 0, 0};
    s.emit = tint * (0.15f + 0.5f * rim + 0.25f * streak);
    s.gloss = 0;
    return s;
}

Surface grating(float u, float v, const Palette& p, float bar) {
    const float fu = fract(u), fv = fract(v);
    // Distance to the nearest whole number in u and in v; their minimum is the distance to the
    // nearer bar line.
    const float a = std::min(fu, 1 - fu), b = std::min(fv, 1 - fv);
    // on is 1 within 0.8·bar of a line and 0 beyond bar.
    const float on = 1 - smoothstep(bar * 0.8f, bar, std::min(a, b));
    Surface s;
    s.albedo = mix(p.at(0.05f), p.at(0.6f), on);
    s.cavity = 0.3f + 0.7f * on;
    s.bump = on;
    s.gloss = 0.3f * on;
    return s;
}

Surface strips(float u, float v, Rgb light, int count, float width, const Surface& base) {
    (void)u;
    const float f = fract(v * float(count));
    const float d = std::fabs(f - 0.5f);
    // With count 4, v = 0.125 gives f = 0.5 and d = 0, so on = 1 and glow = 1; midway between
    // strips d = 0.5 and glow is e⁻¹⁰, near 0.
    const float on = 1 - smoothstep(width * 0.5f, width * 0.5f + 0.03f, d);
    const float glow = std::exp(-d * d * 40.0f);
    Surface s = base;
    // The lit strip takes the base albedo near black, so its look comes from emission.
    s.albedo = mix(s.albedo, {0.05f, 0.05f, 0.05f}, on);
    s.emit = s.emit + light * (on * 1.0f + glow * 0.25f);
    return s;
}

Surface wear(Surface s, float u, float v, float amount, uint32_t seed) {
    const float grime = fbm2(u * 5, v * 5, 5, seed);
    const float rust = ridged2(u * 3, v * 3, 4, seed + 1);
    // Grime darkens by up to 55% times amount.
    const float g = smoothstep(0.45f, 0.85f, grime) * amount;
    s.albedo = s.albedo * (1 - 0.55f * g);
    // Rust replaces up to 80%·amount of the colour with a brown varied by grime, and both dull the
    // gloss by up to 70%.
    const float r = smoothstep(0.55f, 0.8f, rust) * amount * 0.8f;
    s.albedo = mix(s.albedo, Rgb{0.32f, 0.16f, 0.07f} * (0.6f + 0.6f * grime), r);
    s.gloss *= 1 - 0.7f * std::max(g, r);
    // Fine scratches: thin bright lines at random angles.
    const float sc = std::fabs(std::sin(u * 190 + 17 * fbm2(u * 2, v * 2, 2, seed + 2))) ;
    // Only sine values above 0.985 become scratch lines, and a second noise masks them into
    // patches.
    const float scratch = smoothstep(0.985f, 1.0f, sc) * smoothstep(0.5f, 0.7f, fbm2(u * 7, v * 7, 2, seed + 3));
    s.albedo = s.albedo + Rgb{0.18f, 0.18f, 0.17f} * scratch * amount;
    s.cavity *= 1 - 0.25f * g;
    return s;
}

// Outside the rectangle s comes back unchanged; inside only albedo and gloss are replaced, and
// bump and cavity stay.
Surface decal(Surface s, float u, float v, float u0, float v0, float u1, float v1, int kind, Rgb ink, Rgb ground) {
    if (u < u0 || u > u1 || v < v0 || v > v1) return s;
    const float x = (u - u0) / (u1 - u0), y = (v - v0) / (v1 - v0);
    bool inked = false;
    if (kind == 0) {
        // Diagonal stripes, six per unit of (u - u0) + (v - v0) in the surface's own UV units, so
        // their width doesn't depend on the rectangle's size.
        inked = fract((x * (u1 - u0) + y * (v1 - v0)) * 6) < 0.5f;
    } else if (kind == 1) {
        const float ax = std::fabs(y - 0.5f);
        // An arrow pointing along +x: a shaft from x 0.15 to 0.6 of height 0.24, then a head
        // narrowing to a point at x 0.9.
        inked = (x > 0.15f && x < 0.6f && ax < 0.12f) || (x >= 0.6f && x < 0.9f && ax < (0.9f - x) * 1.2f);
    } else {
        const float border = std::min({x, 1 - x, y, 1 - y});
        // Any other kind draws a frame 8% wide plus three upright bars, each 0.09 wide, between y
        // 0.3 and 0.7.
        inked = border < 0.08f || (y > 0.3f && y < 0.7f && fract(x * 5) < 0.45f && x > 0.2f && x < 0.8f);
    }
    s.albedo = inked ? ink : ground;
    s.gloss = 0.2f;
    return s;
}

// Coordinates run -1..1 from the picture's centre; the core is a sharp Gaussian plus a wider
// exponential.
forge::Canvas haloPicture(Rgb core, Rgb rim, int rays, uint32_t seed) {
    forge::Canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float dx = (float(x) - 127.5f) / 127.5f, dy = (float(y) - 127.5f) / 127.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            Rgb v = core * std::exp(-r * r * 30.0f) * 1.4f + core * std::exp(-r * 5.0f) * 0.45f;
            // A thin ring peaking at radius 0.62.
            v = v + rim * (std::exp(-(r - 0.62f) * (r - 0.62f) * 300.0f) * 0.35f);
            if (rays > 0) {
                // The noise covers rays·4 cells per turn with the same period, so it joins across
                // the angle seam at ±π.
                const float n = value2(a / (2 * 3.14159265f) * float(rays) * 4, 0.5f, seed, rays * 4);
                // |cos(a·rays/2)|⁴⁰ gives rays narrow spikes round the circle.
                const float ray = std::pow(std::fabs(std::cos(a * float(rays) * 0.5f)), 40.0f) * 0.6f + n * 0.18f;
                v = v + core * ray * std::exp(-r * 3.2f);
            }
            // Fades from r = 0.85 to 1, so the square's corners stay black.
            const float edge = smoothstep(1.0f, 0.85f, r);
            c.at(x, y) = clamp01(v * edge);
        }
    return c;
}

namespace {

// An environment picture (sphere map seen head-on): paint(rx, up, rz, x, y)
// gives the colour a surface mirrors in the direction (rx right, up, rz
// towards the viewer) that texel (x, y) stands for.
forge::Canvas sphereMap(const std::function<Rgb(float rx, float up, float rz, int x, int y)>& paint) {
    forge::Canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The camera-space normal this texel stands for: right, down, towards the eye.
            float nx = (float(x) - 127.5f) / 127.5f, ny = (float(y) - 127.5f) / 127.5f;
            const float r2 = nx * nx + ny * ny;
            // Texels outside the disc take the normal on its rim.
            if (r2 > 1) { nx /= std::sqrt(r2); ny /= std::sqrt(r2); }
            const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
            // The direction reflected from a view along +z: what the surface mirrors.
            const float rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
            // Picture y grows downwards, so up is -ry.
            c.at(x, y) = clamp01(paint(rx, -ry, rz, x, y));
        }
    return c;
}

// A soft-edged light box of the environment round (cx, cy), half-sizes w and
// h, fading from `inner` of them out to the edge.
float softbox(float rx, float up, float cx, float cy, float w, float h, float inner) {
    // 1 within inner·w and inner·h of the centre, 0 beyond w or h, soft between: a product of two
    // falling smoothsteps.
    return smoothstep(w, w * inner, std::fabs(rx - cx)) * smoothstep(h, h * inner, std::fabs(up - cy));
}

}  // namespace

forge::Canvas studioEnvironment(Rgb floor, Rgb sky, Rgb key, Rgb rim, uint32_t seed) {
    return sphereMap([&](float rx, float up, float rz, int x, int y) {
        // Floor below up = -0.25, sky above 0.35.
        Rgb v = mix(floor, sky, smoothstep(-0.25f, 0.35f, up));
        // The noise is indexed by texel, not by direction, so its mottling is fixed in the
        // picture.
        v = v * (0.75f + 0.5f * fbm2(float(x) / 40, float(y) / 40, 3, seed));
        // A horizon line and its glow.
        v = v + (sky + key) * 0.3f * std::exp(-up * up * 220.0f);
        // The key softbox high on the left, the rim strip on the right, a fill behind the viewer.
        v = v + key * (1.4f * softbox(rx, up, -0.45f, 0.55f, 0.3f, 0.2f, 0.7f));
        v = v + rim * (1.1f * softbox(rx, up, 0.8f, 0.1f, 0.08f, 0.6f, 0.7f));
        // A fill from directions behind the object (rz below -0.2) that are not far below the
        // horizon.
        v = v + key * (0.5f * smoothstep(-0.2f, -0.9f, rz) * smoothstep(-0.2f, 0.4f, up));
        return v;
    });
}

forge::Canvas highlightEnvironment(Rgb key, Rgb rim, Rgb horizon, uint32_t seed) {
    return sphereMap([&](float rx, float up, float, int x, int y) {
        // A Gaussian glow at the horizon plus a weak rise towards the top.
        Rgb v = horizon * (0.5f * std::exp(-up * up * 90.0f) + 0.12f * smoothstep(-0.1f, 0.8f, up));
        v = v * (0.8f + 0.4f * fbm2(float(x) / 30, float(y) / 30, 3, seed));
        // A big key softbox high on the left with a bar across it, a
        // strip on the right, two small lamps overhead.
        v = v + key * (1.3f * softbox(rx, up, -0.5f, 0.5f, 0.28f, 0.24f, 0.6f) * (std::fabs(up - 0.5f) < 0.025f ? 0.3f : 1.0f));
        v = v + rim * (1.2f * softbox(rx, up, 0.72f, 0.05f, 0.07f, 0.7f, 0.6f));
        v = v + key * (0.9f * softbox(rx, up, 0.15f, 0.85f, 0.08f, 0.06f, 0.6f) + 0.7f * softbox(rx, up, 0.4f, 0.78f, 0.06f, 0.05f, 0.6f));
        return v;
    });
}

// Reduces the canvas to at most 256 colours with an 8-bit index per pixel, through 15-bit colours
// and median cut.
Indexed quantize(const forge::Canvas& c, bool dither) {
    // 15-bit colours (the engine keeps five bits a channel), ordered-dithered.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint16_t> px(c.px.size());
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const Rgb p = c.px[size_t(y) * size_t(c.w) + size_t(x)];
            // Without dither d = 0.5 is plain rounding.
            const float d = dither ? (float(bayer[y & 3][x & 3]) + 0.5f) / 16.0f : 0.5f;
            const auto q = [&](float v) { return std::clamp(int(std::clamp(v, 0.0f, 1.0f) * 31.0f + d), 0, 31); };
            px[size_t(y) * size_t(c.w) + size_t(x)] = uint16_t((q(p.r) << 10) | (q(p.g) << 5) | q(p.b));
        }
    std::vector<uint32_t> count(32768, 0);
    // Histogram over all 32768 15-bit codes; colours then lists those used, in code order, with
    // their pixel counts.
    for (uint16_t p : px) ++count[p];
    struct Entry { uint16_t c; uint32_t n; };
    std::vector<Entry> colours;
    for (uint32_t i = 0; i < 32768; ++i)
        if (count[i]) colours.push_back({uint16_t(i), count[i]});
    // k = 0 reads red (bits 10-14), 1 green, 2 blue.
    const auto ch = [](uint16_t c, int k) { return int((c >> (10 - 5 * k)) & 31); };
    // Median cut: boxes are ranges of `colours`.
    struct Box { size_t lo, hi; };
    std::vector<Box> boxes{{0, colours.size()}};
    // Each round splits one box; it stops at 256 boxes or when no box holds two colours that
    // differ.
    while (boxes.size() < 256) {
        int best = -1;
        long bestScore = 0;
        int bestAxis = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].hi - boxes[b].lo < 2) continue;
            int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
            long n = 0;
            for (size_t i = boxes[b].lo; i < boxes[b].hi; ++i) {
                for (int k = 0; k < 3; ++k) { lo[k] = std::min(lo[k], ch(colours[i].c, k)); hi[k] = std::max(hi[k], ch(colours[i].c, k)); }
                n += colours[i].n;
            }
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
            // Widest channel range times sqrt(pixels) + 1, so wide boxes with many pixels split
            // first while the root damps large counts.
            const long score = long(hi[axis] - lo[axis]) * long(std::sqrt(double(n)) + 1);
            if (hi[axis] > lo[axis] && score > bestScore) { best = int(b); bestScore = score; bestAxis = axis; }
        }
        // No box can split, so the palette ends with fewer than 256 entries.
        if (best < 0) break;
        Box& b = boxes[size_t(best)];
        // Ties are broken by code, so the same picture always splits the same way.
        std::sort(colours.begin() + long(b.lo), colours.begin() + long(b.hi), [&](const Entry& x, const Entry& y) {
            return ch(x.c, bestAxis) != ch(y.c, bestAxis) ? ch(x.c, bestAxis) < ch(y.c, bestAxis) : x.c < y.c;
        });
        long total = 0, half = 0;
        for (size_t i = b.lo; i < b.hi; ++i) total += colours[i].n;
        size_t cut = b.lo + 1;
        // The cut is the pixel-weighted median but lies between lo + 1 and hi - 1, so both halves
        // keep a colour: counts 1, 1, 10 give cut = lo + 2, two colours below and one above.
        for (size_t i = b.lo; i < b.hi - 1; ++i) {
            half += colours[i].n;
            cut = i + 1;
            if (half * 2 >= total) break;
        }
        // b.hi is set before push_back, which may reallocate boxes and leave b dangling.
        const Box upper{cut, b.hi};
        b.hi = cut;
        boxes.push_back(upper);
    }
    Indexed out;
    std::vector<uint8_t> index(32768, 0);
    // Each box becomes one palette entry, the pixel-weighted mean of its 5-bit channels scaled to
    // 8 bits (31 gives 255, 16 gives 131); index maps every used code to its box.
    for (size_t b = 0; b < boxes.size(); ++b) {
        double sum[3] = {0, 0, 0}, n = 0;
        for (size_t i = boxes[b].lo; i < boxes[b].hi; ++i) {
            for (int k = 0; k < 3; ++k) sum[k] += double(ch(colours[i].c, k)) * colours[i].n;
            n += colours[i].n;
            index[colours[i].c] = uint8_t(b);
        }
        for (int k = 0; k < 3; ++k) {
            // An empty box, as from an empty canvas, yields black.
            const int c5 = n > 0 ? int(std::lround(sum[k] / n)) : 0;
            out.palette[b * 3 + size_t(k)] = uint8_t(c5 * 255 / 31);
        }
    }
    out.pixels.resize(px.size());
    // Every pixel's code was counted, so its index entry was set from its box.
    for (size_t i = 0; i < px.size(); ++i) out.pixels[i] = index[px[i]];
    return out;
}

}  // namespace paint
