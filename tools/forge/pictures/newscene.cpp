// newscene.cpp: the band the new scene adds over its grey frames: in the
// rectangle (0, 106) 263 x 93, the only colour on screen, a horizon at the
// last light, a half sun over a lit grid of fields and a line of pylons.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {

void writeNewScene(Output& out) {
    Canvas c(320, 200);
    const int x0 = 0, y0 = 106, w = 263, h = 93;
    const float horizon = float(y0) + 52;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const float fy = float(y);
            if (fy < horizon) {
                const float t = (fy - float(y0)) / (horizon - float(y0));
                c.at(x, y) = ramp({{0, {0.18f, 0.04f, 0.25f}}, {0.6f, {0.7f, 0.15f, 0.35f}}, {1, {1.0f, 0.55f, 0.2f}}}, t);
            } else {
                // The fields: a grid in perspective towards the sun.
                const float depth = 30.0f / (fy - horizon + 1.5f);
                const float gx = (float(x) - 150) * depth * 0.05f;
                const float lx = std::fabs(gx - std::round(gx)), lz = std::fabs(depth - std::round(depth));
                const float lineK = std::max(std::clamp(1 - lx * 18 / (1 + depth), 0.0f, 1.0f), std::clamp(1 - lz * 6, 0.0f, 1.0f));
                c.at(x, y) = mix(Rgb{0.05f, 0.01f, 0.08f}, Rgb{1.0f, 0.35f, 0.55f}, lineK * std::clamp(1.5f / depth, 0.0f, 1.0f));
            }
        }
    // The sun, banded, sinking.
    for (int y = y0; y < int(horizon); ++y)
        for (int x = 100; x < 200; ++x) {
            const float d = std::hypot(float(x) - 150, float(y) - horizon);
            const float band = std::fmod(horizon - float(y), 7.0f);
            if (d < 34 && !(horizon - float(y) < 20 && band < 2.2f))
                c.blend(x, y, ramp({{0, {1.0f, 0.95f, 0.5f}}, {1, {1.0f, 0.4f, 0.5f}}}, float(y - y0) / 52), std::clamp(34 - d, 0.0f, 1.0f));
        }
    glow(c, 150, horizon - 8, 70, Rgb{0.35f, 0.12f, 0.1f});
    // Pylons against the sky.
    for (int k = 0; k < 5; ++k) {
        const float px = 20 + float(k) * 58, s = 1.0f - 0.12f * float(k);
        const float top = horizon - 40 * s, base = horizon;
        line(c, px - 7 * s, base, px, top, Rgb{0.02f, 0.0f, 0.03f}, 1.2f);
        line(c, px + 7 * s, base, px, top, Rgb{0.02f, 0.0f, 0.03f}, 1.2f);
        line(c, px - 10 * s, top + 8 * s, px + 10 * s, top + 8 * s, Rgb{0.02f, 0.0f, 0.03f}, 1.0f);
        if (k < 4) line(c, px + 10 * s, top + 8 * s, px + 58 - 10 * (s - 0.12f), top + 8 * s + 6, Rgb{0.1f, 0.02f, 0.08f}, 0.5f);
    }
    bloom(c, 0.5f, 5, 0.5f);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x >= x0 + w || y < y0) c.at(x, y) = {};
    save15(out, "datas\\funda2.gpk", c);
}

}  // namespace forge::pics
