// newscene.cpp: the band the new scene adds over its grey frames. Only the
// rectangle (0, 106) 263 x 93 is ever seen, added onto a frame that has just
// turned grey, so the band is the one colour on screen and everything it
// leaves black shows the grey scene through it. It is the valley of the scene
// remembered at sunset, in a wide strip: a low sun in a sky of ember and
// violet, the viaduct's arches and the observatory's dome standing black
// against it on their hills, the beacon's red light, and the river taking
// the sun's colour below.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

constexpr int kW = 263, kH = 93;   // the band, drawn from (0, 0) and placed at (0, 106)

Canvas sunsetBand() {
    Canvas c(kW, kH);
    const float horizon = 60, sunX = 150, sunY = 27;
    // Sky: deep violet above through magenta to ember at the horizon, with
    // long clouds lit from below.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fy = float(y), fx = float(x);
            const float t = std::clamp(fy / horizon, 0.0f, 1.0f);
            Rgb col = ramp({{0, {0.22f, 0.02f, 0.3f}}, {0.45f, {0.55f, 0.05f, 0.32f}}, {0.8f, {0.9f, 0.25f, 0.08f}}, {1, {1.0f, 0.55f, 0.1f}}}, t);
            const float d = std::hypot(fx - sunX, (fy - sunY) * 1.6f);
            col = col + Rgb{0.6f, 0.35f, 0.05f} * std::exp(-d / 45);
            const float cloud = fbm(fx / 70, fy / 5, 191, 4);
            const float band = std::clamp((cloud - 0.55f) * 6, 0.0f, 1.0f) * std::clamp((horizon - 8 - fy) / 20, 0.0f, 1.0f);
            col = mix(col, Rgb{0.3f, 0.02f, 0.18f} + Rgb{1.0f, 0.45f, 0.15f} * (0.6f * std::exp(-d / 80)), band * 0.8f);
            c.at(x, y) = col;
        }
    // The sun, low, resting on the viaduct's rail.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float d = std::hypot(float(x) - sunX, float(y) - sunY);
            if (d < 13) c.blend(x, y, Rgb{1.0f, 0.95f, 0.7f}, std::clamp(13 - d, 0.0f, 1.0f));
        }
    // Far hills, a dusky violet, then the near ridge black.
    silhouette(c, [](float x) { return 52 - 9 * fbm(x / 40, 3, 192, 4) - 4 * std::sin(x / 23); }, Rgb{0.32f, 0.06f, 0.2f}, 1,
               Rgb{0.35f, 0.12f, 0.05f});
    // The river: the sky mirrored, streaked, the sun's path on it.
    for (int y = int(horizon); y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fy = float(y), fx = float(x);
            const float mirrorT = std::clamp((2 * horizon - fy) / horizon, 0.0f, 1.0f);
            const float streak = fbm(fx / 30, fy / 1.2f, 193, 3);
            Rgb col = ramp({{0, {0.22f, 0.02f, 0.3f}}, {0.8f, {0.8f, 0.2f, 0.1f}}, {1, {1.0f, 0.5f, 0.1f}}}, mirrorT) * (0.45f + 0.5f * streak);
            const float path = std::exp(-std::pow((fx - sunX) / (6 + 0.8f * (fy - horizon)), 2.0f)) * std::clamp(streak * 2.2f - 0.6f, 0.0f, 1.0f);
            c.at(x, y) = col + Rgb{1.0f, 0.7f, 0.3f} * path;
        }
    // The near banks: black, the river between them widening towards us.
    silhouette(c, [](float x) { return x < 120 ? 58 - 10 * fbm(x / 25, 7, 194, 3) + std::max(0.0f, x - 60) * 0.35f : 200.0f; }, Rgb{0, 0, 0}, 1,
               Rgb{0.25f, 0.06f, 0.02f});
    silhouette(c, [](float x) { return x > 205 ? 64 - 22 * std::clamp((x - 205) / 40, 0.0f, 1.0f) - 5 * fbm(x / 12, 9, 195, 3) : 200.0f; },
               Rgb{0, 0, 0}, 1, Rgb{0.3f, 0.08f, 0.02f});
    // The viaduct across the river: a deck on tall arches, black.
    const float deck = 40, x0 = 30, x1 = 214;
    for (int y = 0; y < kH; ++y)
        for (int x = int(x0); x < int(x1); ++x) {
            const float fy = float(y), fx = float(x);
            const float span = 23, local = std::fmod(fx - x0, span) - span / 2;
            const float archTop = deck + 5 + 9 * (1 - std::sqrt(std::max(0.0f, 1 - (local / 9.5f) * (local / 9.5f))));
            const bool pier = std::fabs(local) > 9.5f;
            const bool solid = (fy >= deck && fy < deck + 4) || (fy >= deck + 4 && (pier || fy < archTop)) || (fy >= deck - 3 && fy < deck && (std::fmod(fx, 6.0f) < 1.0f || fy < deck - 2));
            if (solid && fy < 66) c.at(x, y) = {};
        }
    // The observatory on its hill at the right, and the beacon at the left
    // with its red light.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = float(x), fy = float(y);
            const float dome = std::hypot(fx - 238, (fy - 38) * 1.1f);
            if ((dome < 11 && fy < 38) || (std::fabs(fx - 238) < 11 && fy >= 38 && fy < 44)) c.at(x, y) = {};
            if (std::fabs(fx - 238 - (fy - 30) * 0.35f) < 1.2f && fy > 26 && fy < 34) c.at(x, y) = {};   // the telescope's slot
            if (std::fabs(fx - 14) < 1.6f - 0.02f * (fy - 14) && fy > 14 && fy < 60) c.at(x, y) = {};     // the beacon's mast
        }
    glow(c, 14, 13, 9, Rgb{1.0f, 0.1f, 0.08f} * 0.8f);
    glow(c, 14, 13, 2.5f, Rgb{1.0f, 0.6f, 0.5f});
    bloom(c, 0.7f, 4, 0.5f);
    return c;
}

}  // namespace

void writeNewScene(Output& out) {
    Canvas c(320, 200);
    paste(c, sunsetBand(), 0, 106);
    save15(out, "datas\\funda2.gpk", c);
}

}  // namespace forge::pics
