// layers.cpp: gradients, blur, bloom, grain, silhouettes, stars and dithering.
#include "tools/forge/illustrate/layers.h"

#include <algorithm>
#include <cmath>

namespace forge::ill {
namespace {

// Filters every row (horizontal) or every column in place with a box of 2r+1 samples. A running
// sum makes the cost per line independent of r. Indices outside the line are clamped, so the edge
// pixel repeats.
void boxPass(std::vector<Rgb>& a, int w, int h, int r, bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<Rgb> line(static_cast<size_t>(n));
    // For example, r = 2 averages 5 samples, so inv is 0.2.
    const float inv = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto idx = [&](int i) { return horizontal ? size_t(l) * size_t(w) + size_t(i) : size_t(i) * size_t(w) + size_t(l); };
        Rgb sum{};
        // Primes the window for position 0. The negative indices clamp to 0, so the first pixel
        // counts r+1 times.
        for (int i = -r; i <= r; ++i) sum = sum + a[idx(std::clamp(i, 0, n - 1))];
        for (int i = 0; i < n; ++i) {
            // Results go to a scratch line so that later reads of `a` still see unfiltered values;
            // they are copied back once the line is done.
            line[size_t(i)] = sum * inv;
            // Slides the window from i to i+1 by adding sample i+r+1 and dropping sample i-r, both
            // clamped. With r = 1 and n = 4 at i = 3, `in` is clamped from 5 to 3 and `out` is 2.
            const Rgb in = a[idx(std::min(i + r + 1, n - 1))], out = a[idx(std::max(i - r, 0))];
            sum = {sum.r + in.r - out.r, sum.g + in.g - out.g, sum.b + in.b - out.b};
        }
        for (int i = 0; i < n; ++i) a[idx(i)] = line[size_t(i)];
    }
}

// The weights sum to 1, so white has luminance 1.
float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

// Piecewise linear. At or before the first stop t gives the first colour, and past the last stop
// the last colour. Otherwise it mixes the first stop at or after t with the stop before it. With
// stops at 0 and 0.5, t = 0.25 gives k = 0.5. The 1e-6 floor stops two stops at the same `at` from
// dividing by zero.
Rgb ramp(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().at) return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at) {
            const float k = (t - stops[i - 1].at) / std::max(1e-6f, stops[i].at - stops[i - 1].at);
            return mix(stops[i - 1].color, stops[i].color, k);
        }
    return stops.back().color;
}

void verticalGradient(Canvas& c, const std::vector<Stop>& stops) {
    for (int y = 0; y < c.h; ++y) {
        // Samples at row centres, so 4 rows take t = 0.125, 0.375, 0.625 and 0.875; no row sits
        // exactly on 0 or 1.
        const Rgb col = ramp(stops, (float(y) + 0.5f) / float(c.h));
        for (int x = 0; x < c.w; ++x) c.at(x, y) = col;
    }
}

void blur(Canvas& c, float radius) {
    // Three horizontal-then-vertical box passes approximate a Gaussian. The radius is divided by
    // 1.7 to get the box half-width, with a minimum of 1. For example, radius 5 gives r = 2.
    const int r = std::max(1, int(radius / 1.7f));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(c.px, c.w, c.h, r, true);
        boxPass(c.px, c.w, c.h, r, false);
    }
}

void bloom(Canvas& c, float threshold, float radius, float strength) {
    Canvas hi(c.w, c.h);
    for (size_t i = 0; i < c.px.size(); ++i) {
        const Rgb p = c.px[i];
        const float l = lum(p);
        // Keeps the share (l - threshold)/l of the pixel. Since lum is linear, the kept part has
        // luminance l - threshold: with threshold 0.8 and l = 1, 20% of the pixel goes into `hi`.
        // Pixels at or under the threshold leave `hi` as constructed.
        if (l > threshold) hi.px[i] = p * ((l - threshold) / std::max(l, 1e-4f));
    }
    blur(hi, radius);
    for (size_t i = 0; i < c.px.size(); ++i) c.px[i] = c.px[i] + hi.px[i] * strength;
}

void vignette(Canvas& c, float strength, float cx, float cy) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Offsets from the centre in units where the distance from the centre to the edge is 1
            // (for cx, cy = 0.5).
            const float dx = (float(x) / float(c.w) - cx) * 2, dy = (float(y) / float(c.h) - cy) * 2;
            // Darkening grows with the squared distance halved and saturates at 1. With the centre
            // at 0.5, that happens at the corners (dx = dy = 1), which are scaled by 1 - strength.
            // The floor at 0 covers strength above 1.
            const float k = 1 - strength * std::min(1.0f, (dx * dx + dy * dy) * 0.5f);
            c.at(x, y) = c.at(x, y) * std::max(0.0f, k);
        }
}

void grain(Canvas& c, float amount, uint32_t seed) {
    Rng r(seed);
    for (Rgb& p : c.px) {
        // Two uniforms minus 1 give a triangular spread over (-1, 1) peaked at 0. The same n on
        // all three channels keeps the grain grey, and a fixed seed gives the same grain every
        // run.
        const float n = (r.uniform() + r.uniform() - 1.0f) * amount;
        p = p + Rgb{n, n, n};
    }
}

void silhouette(Canvas& c, const std::function<float(float x)>& top, Rgb color, float alpha, Rgb rim) {
    for (int x = 0; x < c.w; ++x) {
        const float t = top(float(x));
        for (int y = std::max(0, int(std::floor(t))); y < c.h; ++y) {
            // Partial coverage of the row the curve crosses. With t = 10.3, row 10 gets 0.7 and
            // row 11 gets full coverage.
            const float cover = std::clamp(float(y) + 1.0f - t, 0.0f, 1.0f);
            c.blend(x, y, color, alpha * cover);
            const float d = float(y) - t;
            // The rim fades linearly over the 3 pixels below the curve: d = 0 gives the full rim
            // and d = 1.5 gives half.
            if (d >= 0 && d < 3) c.add(x, y, rim * (1.0f - d / 3.0f));
        }
    }
}

void stars(Canvas& c, int count, uint32_t seed, float brightness, const std::function<float(float x)>& horizon) {
    Rng r(seed);
    for (int i = 0; i < count; ++i) {
        // All four draws come before the horizon test. A rejected star therefore uses the same
        // numbers as a kept one, and later stars keep their positions whatever the horizon is.
        const float x = r.range(0, float(c.w)), y = r.range(0, float(c.h));
        const float k = r.uniform();
        const float tint = r.uniform();
        if (horizon && y > horizon(x)) continue;
        // Cubing k makes most stars dim: k = 0.5 gives 0.2 + 0.1 = 0.3 of `brightness`. `tint`
        // blends from a cool white to a warm one.
        const Rgb col = mix(Rgb{0.7f, 0.8f, 1.0f}, Rgb{1.0f, 0.85f, 0.7f}, tint) * (brightness * (0.2f + 0.8f * k * k * k));
        const int ix = int(x), iy = int(y);
        c.add(ix, iy, col);
        // Stars with k above 0.85 also get a four-neighbour cross at 35%.
        if (k > 0.85f) {
            c.add(ix + 1, iy, col * 0.35f);
            c.add(ix - 1, iy, col * 0.35f);
            c.add(ix, iy + 1, col * 0.35f);
            c.add(ix, iy - 1, col * 0.35f);
        }
    }
}

void grade(Canvas& c, Rgb gain, Rgb lift) {
    for (Rgb& p : c.px) p = Rgb{p.r * gain.r, p.g * gain.g, p.b * gain.b} + lift;
}

float meanLuminance(const Canvas& c) {
    double sum = 0;
    // Each pixel is clamped to 0..1, so over-bright pixels count only as 1.
    for (const Rgb& p : c.px) sum += double(std::clamp(lum(p), 0.0f, 1.0f));
    return float(sum / double(c.px.size()));
}

void limitMean(Canvas& c, float mean) {
    // Because of that clamp the mean does not scale in proportion to k, so one pass can leave it
    // above target; up to four passes repeat. For example, m = 0.4 with target 0.2 gives k = 0.5.
    for (int i = 0; i < 4; ++i) {
        const float m = meanLuminance(c);
        if (m <= mean) return;
        const float k = mean / m;
        for (Rgb& p : c.px) p = p * k;
    }
}

void exposeTo(Canvas& c, float mean) {
    auto expose = [](Rgb p, float k) {
        // Negative channels become 0, and every result lies in [0, 1), so bright values compress
        // instead of clipping.
        return Rgb{1 - std::exp(-k * std::max(p.r, 0.0f)), 1 - std::exp(-k * std::max(p.g, 0.0f)), 1 - std::exp(-k * std::max(p.b, 0.0f))};
    };
    auto meanAt = [&](float k) {
        double sum = 0;
        for (const Rgb& p : c.px) sum += double(lum(expose(p, k)));
        return float(sum / double(c.px.size()));
    };
    // The mean grows with k: halve the bracket in log space.
    float lo = 0.01f, hi = 200.0f;
    // 24 halvings of [0.01, 200] in log space, each at the geometric midpoint (the first is
    // sqrt(2), about 1.41). If the target cannot be reached, k converges to the nearer end of the
    // bracket.
    for (int i = 0; i < 24; ++i) {
        const float k = std::sqrt(lo * hi);
        (meanAt(k) < mean ? lo : hi) = k;
    }
    const float k = std::sqrt(lo * hi);
    for (Rgb& p : c.px) p = expose(p, k);
}

std::vector<uint8_t> ditherRamp(int w, int h, const std::function<float(int x, int y)>& value) {
    static const int bayer8[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The threshold d lies strictly between 0 and 1. It is indexed by the low three bits
            // of x and y, so the pattern tiles every 8 pixels.
            const float d = (float(bayer8[y & 7][x & 7]) + 0.5f) / 64.0f;
            const float v = std::clamp(value(x, y), 0.0f, 1.0f) * 255.0f;
            // The -0.5 and +0.5 cancel, so this is int(v + d): the fraction of v rounds up only
            // where d exceeds 1 minus that fraction. For v = 100.3, cells with d above 0.7 give
            // 101 and the others give 100.
            out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(std::clamp(int(v + d - 0.5f + 0.5f), 0, 255));
        }
    return out;
}

pic::Palette rampPalette(const std::vector<Stop>& stops) {
    pic::Palette p{};
    for (int i = 0; i < 256; ++i) {
        // Entry i samples the ramp at i/255, so index 0 takes t = 0 and index 255 takes t = 1,
        // matching ditherRamp's 0..255 scale. Channels are clamped to 0..1 and rounded.
        const Rgb c = ramp(stops, float(i) / 255.0f);
        p[size_t(3 * i)] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
        p[size_t(3 * i + 1)] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
        p[size_t(3 * i + 2)] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
    }
    return p;
}

}  // namespace forge::ill
