// sphere.cpp: the three pictures added over the ball for a moment of each
// position, chosen by the camera's step. They must leave the ball in view, so
// each is black but for light: a spiral galaxy at a slant, a total eclipse
// with its corona, and shafts of light falling from above.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

// A spiral galaxy seen at a slant, low on the left: two arms wound from a
// cream core through rose to ember, dust lanes on their inner edges, knots of
// young stars along them, and stars in front.
Canvas galaxy() {
    Canvas c(320, 240);
    const float cx = 118, cy = 132, tilt = 0.38f, turn = 0.45f;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // Onto the disc's plane: undo the turn, then the slant.
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float u = dx * std::cos(turn) + dy * std::sin(turn), v = (-dx * std::sin(turn) + dy * std::cos(turn)) / tilt;
            const float r = std::hypot(u, v) / 110, a = std::atan2(v, u);
            if (r > 1.6f) continue;
            // Two logarithmic arms.
            const float phase = a - 2.6f * std::log(r + 0.05f);
            const float arm = std::pow(0.5f + 0.5f * std::cos(2 * phase), 3.0f);
            const float lane = std::pow(0.5f + 0.5f * std::cos(2 * phase - 0.7f), 8.0f);
            const float n = fbm(u / 9, v / 9, 123, 4);
            const float disc = std::exp(-r * 1.7f);
            float k = disc * (0.25f + 1.4f * arm * (0.6f + 0.8f * n)) * (1 - 0.7f * lane * std::clamp(r * 3, 0.0f, 1.0f));
            const float bulge = std::exp(-r * r * 90);
            const Rgb armCol = ramp({{0, {1.0f, 0.9f, 0.75f}}, {0.25f, {1.0f, 0.45f, 0.55f}}, {0.8f, {0.9f, 0.35f, 0.15f}}, {1.6f, {0.4f, 0.1f, 0.2f}}}, r);
            c.at(x, y) = armCol * k + Rgb{1.0f, 0.92f, 0.8f} * (0.7f * bulge);
            // Knots of young stars on the arms.
            if (arm > 0.6f && hash01(x / 3, y / 3, 124) > 0.97f) c.add(x, y, Rgb{1.0f, 0.6f, 0.8f} * (disc * 2.5f));
        }
    blur(c, 0.8f);
    stars(c, 160, 121, 0.7f);
    glow(c, cx, cy, 26, Rgb{0.5f, 0.35f, 0.3f});
    return c;
}

// A total eclipse high on the right: the black disc of the moon ringed by
// the sun's corona, its streamers combed out by noise, rose prominences on
// the limb, and the diamond ring flaring where the first light breaks.
Canvas eclipse() {
    Canvas c(320, 240);
    const float cx = 214, cy = 92, R = 34;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy, d = std::hypot(dx, dy);
            if (d < R) continue;
            const float a = std::atan2(dy, dx);
            const float h = (d - R) / R;
            const float streamers = fbm(std::cos(a) * 3 + 10, std::sin(a) * 3 + h * 0.6f, 125, 4);
            const float rays = std::pow(streamers, 2.5f) * 2.2f;
            const float corona = std::exp(-h * 1.5f) * (0.2f + rays) + 0.6f * std::exp(-h * 18);
            c.at(x, y) = ramp({{0, {1.0f, 0.95f, 0.85f}}, {0.5f, {1.0f, 0.7f, 0.45f}}, {1.5f, {0.7f, 0.3f, 0.25f}}, {3, {0.3f, 0.1f, 0.2f}}}, h) * corona;
        }
    // Prominences: small loops of rose light standing on the limb.
    const float at[3] = {2.4f, 3.9f, 5.3f};
    for (float a : at)
        for (int s = 0; s <= 24; ++s) {
            const float t = float(s) / 24 * kPi;
            const float ang = a + 0.08f * std::cos(t), rise = 1 + 4 * std::sin(t);
            glow(c, cx + (R + rise) * std::cos(ang), cy + (R + rise) * std::sin(ang), 1.8f, Rgb{1.0f, 0.3f, 0.45f} * 0.3f);
        }
    // The diamond ring.
    const float da = -0.7f, bx = cx + R * std::cos(da), by = cy + R * std::sin(da);
    glow(c, bx, by, 30, Rgb{1.0f, 0.85f, 0.6f} * 0.8f);
    glow(c, bx, by, 7, Rgb{1, 1, 1} * 2.0f);
    for (int s = -40; s <= 40; ++s) {
        const float f = 1 - std::fabs(float(s)) / 40;
        c.add(int(bx) + s, int(by), Rgb{1.0f, 0.9f, 0.8f} * (0.6f * f * f));
        c.add(int(bx), int(by) + s, Rgb{1.0f, 0.9f, 0.8f} * (0.6f * f * f));
    }
    stars(c, 140, 126, 0.6f, [&](float) { return 240.0f; });
    for (int y = 0; y < 240; ++y)   // nothing shows through the moon
        for (int x = 0; x < 320; ++x)
            if (std::hypot(float(x) - cx, float(y) - cy) < R - 0.5f) c.at(x, y) = {};
    return c;
}

Canvas shafts() {
    Canvas c(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float u = float(x) + float(y) * 0.35f;
            const float beam = std::pow(std::max(0.0f, fbm(u / 18, 0.5f, 131, 3) - 0.5f) * 2.0f, 3.0f);
            c.at(x, y) = Rgb{0.5f, 0.2f, 0.45f} * (beam * (1 - float(y) / 260));
        }
    Rng r(132);
    for (int i = 0; i < 60; ++i) glow(c, r.range(0, 320), r.range(0, 240), r.range(1, 2), Rgb{0.8f, 0.5f, 0.8f} * r.uniform());
    return c;
}

}  // namespace

void writeSphere(Output& out) {
    Canvas a = galaxy(), b = eclipse(), d = shafts();
    // Each brought to the same faint mean: seen over the ball, never hiding it.
    for (Canvas* c : {&a, &b, &d}) {
        grade(*c, Rgb{1, 1, 1} * (0.04f / std::max(meanLuminance(*c), 1e-4f)));
        limitMean(*c, 0.04f);
    }
    save15(out, "datas\\sphbck1.gpk", a);
    save15(out, "datas\\sphbck4.gpk", b);
    save15(out, "datas\\sphbck2.gpk", d);
}

}  // namespace forge::pics
