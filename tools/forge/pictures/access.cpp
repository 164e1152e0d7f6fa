// access.cpp: the access scene's pictures, both added with saturation over the
// rendered scene, so both are black but for their light. After each flash: a
// heart trace running across the frame over the faint X-ray of a rib cage.
// At positions 27 to 29: the foundations, a rose of thin arcs and rays like a
// vault seen from below, in the top 200 rows.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

Canvas heartTrace() {
    Canvas c(320, 240);
    // The ribs: pale arcs either side of a spine.
    for (int i = 0; i < 7; ++i) {
        const float y = 58 + float(i) * 19, w = 72 + 12 * std::sin(float(i) * 0.45f + 0.5f);
        for (int side = -1; side <= 1; side += 2)
            for (int s = 0; s < 30; ++s) {
                const float t0 = float(s) / 30, t1 = float(s + 1) / 30;
                auto px = [&](float t) { return 160 + float(side) * (10 + w * std::sin(t * kPi * 0.85f)); };
                auto py = [&](float t) { return y - 12 * std::sin(t * kPi) + 26 * t; };
                line(c, px(t0), py(t0), px(t1), py(t1), Rgb{0.12f, 0.2f, 0.26f}, 2.2f);
            }
    }
    for (int y = 40; y < 200; y += 9) glow(c, 160, float(y), 6, Rgb{0.1f, 0.16f, 0.2f});
    blur(c, 1.5f);
    // The trace: flat, a beat, flat, a beat.
    auto trace = [](float x) {
        const float ph = std::fmod(x + 40, 160.0f);
        if (ph < 60 || ph > 100) return 0.0f;
        const float t = (ph - 60) / 40;
        return 52 * std::exp(-std::pow((t - 0.45f) * 14, 2.0f)) - 22 * std::exp(-std::pow((t - 0.56f) * 14, 2.0f)) +
               9 * std::exp(-std::pow((t - 0.15f) * 9, 2.0f)) + 12 * std::exp(-std::pow((t - 0.85f) * 8, 2.0f));
    };
    for (int x = 0; x < 320; ++x) {
        const float a = 120 - trace(float(x)), b = 120 - trace(float(x + 1));
        const float fade = 0.35f + 0.65f * float(x) / 320;   // older on the left
        line(c, float(x), a, float(x + 1), b, Rgb{1.0f, 0.25f, 0.3f} * fade, 1.2f);
    }
    glow(c, 319, 120, 10, Rgb{1.0f, 0.6f, 0.6f});
    bloom(c, 0.3f, 5, 0.9f);
    return c;
}

Canvas vault() {
    Canvas c(320, 268);
    const float cx = 160, cy = 100;
    for (int k = 0; k < 24; ++k) {   // ribs of the vault
        const float a = float(k) / 24 * 2 * kPi;
        for (int s = 0; s < 40; ++s) {
            const float r0 = 18 + float(s) * 5, r1 = r0 + 5;
            const float b0 = a + 0.004f * r0, b1 = a + 0.004f * r1;
            line(c, cx + r0 * std::cos(b0), cy + r0 * std::sin(b0) * 0.8f, cx + r1 * std::cos(b1), cy + r1 * std::sin(b1) * 0.8f,
                 Rgb{0.15f, 0.35f, 0.45f} * (1 - float(s) / 44), 0.8f);
        }
    }
    for (int ring = 1; ring <= 6; ++ring) {
        const float r = 18.0f * float(ring) * float(ring) * 0.55f + 10;
        for (int s = 0; s < 180; ++s) {
            const float a0 = float(s) / 180 * 2 * kPi, a1 = float(s + 1) / 180 * 2 * kPi;
            line(c, cx + r * std::cos(a0), cy + r * std::sin(a0) * 0.8f, cx + r * std::cos(a1), cy + r * std::sin(a1) * 0.8f,
                 Rgb{0.4f, 0.7f, 0.8f} * (0.6f / float(ring)), 0.9f);
        }
    }
    glow(c, cx, cy, 60, Rgb{0.2f, 0.4f, 0.5f});
    glow(c, cx, cy, 12, Rgb{0.9f, 1.0f, 1.0f});
    bloom(c, 0.3f, 6, 0.6f);
    for (int y = 200; y < 268; ++y)
        for (int x = 0; x < 320; ++x) c.at(x, y) = {};
    limitMean(c, 0.07f);
    return c;
}

}  // namespace

void writeAccess(Output& out) {
    save15(out, "datas\\malade.gpk", heartTrace());
    save15(out, "datas\\funda.gpk", vault());
}

}  // namespace forge::pics
