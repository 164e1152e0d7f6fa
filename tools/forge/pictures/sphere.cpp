// sphere.cpp: the three pictures added over the ball for a moment of each
// position, chosen by the camera's step. They must leave the ball in view, so
// each is black but for thin light: a constellation drawn between its stars,
// the orbits of a small system, and shafts of light falling from above.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

Canvas constellation() {
    Canvas c(320, 240);
    stars(c, 120, 121, 0.5f);
    const float pts[9][2] = {{40, 60}, {88, 44}, {140, 70}, {176, 52}, {230, 80}, {262, 140}, {210, 180}, {150, 160}, {96, 190}};
    for (int i = 0; i < 8; ++i) line(c, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], Rgb{0.2f, 0.3f, 0.5f}, 0.6f);
    line(c, pts[2][0], pts[2][1], pts[7][0], pts[7][1], Rgb{0.2f, 0.3f, 0.5f}, 0.6f);
    for (const auto& p : pts) {
        glow(c, p[0], p[1], 10, Rgb{0.15f, 0.2f, 0.4f});
        glow(c, p[0], p[1], 2.5f, Rgb{0.9f, 0.95f, 1.0f});
    }
    return c;
}

Canvas orbits() {
    Canvas c(320, 240);
    for (int k = 1; k <= 5; ++k) {
        const float rx = 28.0f * float(k), ry = 10.0f * float(k);
        for (int s = 0; s < 120; ++s) {
            const float a0 = float(s) / 120 * 2 * kPi, a1 = float(s + 1) / 120 * 2 * kPi;
            line(c, 160 + rx * std::cos(a0), 120 + ry * std::sin(a0), 160 + rx * std::cos(a1), 120 + ry * std::sin(a1),
                 Rgb{0.3f, 0.22f, 0.1f}, 0.5f);
        }
        const float a = float(k) * 1.7f;
        glow(c, 160 + rx * std::cos(a), 120 + ry * std::sin(a), 5, Rgb{0.9f, 0.6f, 0.25f});
    }
    glow(c, 160, 120, 14, Rgb{0.6f, 0.4f, 0.15f});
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
    Canvas a = constellation(), b = orbits(), d = shafts();
    // Each brought to the same faint mean: seen over the ball, never hiding it.
    for (Canvas* c : {&a, &b, &d}) {
        grade(*c, Rgb{1, 1, 1} * (0.032f / std::max(meanLuminance(*c), 1e-4f)));
        limitMean(*c, 0.032f);
    }
    save15(out, "datas\\sphbck1.gpk", a);
    save15(out, "datas\\sphbck4.gpk", b);
    save15(out, "datas\\sphbck2.gpk", d);
}

}  // namespace forge::pics
