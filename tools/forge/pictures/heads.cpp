// heads.cpp: the picture the displacement heads add twice, jittered, over
// their scene: a thin instrument face in cold light, a dial of ticks and arcs
// around an empty centre, black between its lines.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {

void writeHeads(Output& out) {
    Canvas c(320, 200);
    const float cx = 160, cy = 100;
    const Rgb cold{0.25f, 0.55f, 0.7f}, warm{0.9f, 0.45f, 0.2f};
    for (int k = 0; k < 120; ++k) {   // ticks, every tenth long
        const float a = float(k) / 120 * 2 * kPi;
        const float r0 = k % 10 == 0 ? 70.0f : 78.0f;
        line(c, cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + 84 * std::cos(a), cy + 84 * std::sin(a), cold * 0.5f, 0.6f);
    }
    auto arcLine = [&](float r, float a0, float a1, Rgb col, float wdt) {
        for (int s = 0; s < 90; ++s) {
            const float b0 = a0 + (a1 - a0) * float(s) / 90, b1 = a0 + (a1 - a0) * float(s + 1) / 90;
            line(c, cx + r * std::cos(b0), cy + r * std::sin(b0), cx + r * std::cos(b1), cy + r * std::sin(b1), col, wdt);
        }
    };
    arcLine(96, -0.4f, 1.9f, cold * 0.6f, 0.8f);
    arcLine(96, 2.4f, 4.6f, cold * 0.6f, 0.8f);
    arcLine(58, 0.3f, 2.2f, warm * 0.7f, 1.0f);
    arcLine(124, 3.6f, 5.2f, cold * 0.35f, 0.6f);
    arcLine(40, 0, 2 * kPi, cold * 0.3f, 0.5f);
    line(c, 20, cy, 80, cy, cold * 0.4f, 0.5f);
    line(c, 240, cy, 300, cy, cold * 0.4f, 0.5f);
    glow(c, cx + 58 * std::cos(2.2f), cy + 58 * std::sin(2.2f), 6, warm);
    glow(c, cx + 96 * std::cos(-0.4f), cy + 96 * std::sin(-0.4f), 5, cold);
    bloom(c, 0.25f, 4, 0.6f);
    limitMean(c, 0.035f);
    save15(out, "datas\\design.gpk", c);
}

}  // namespace forge::pics
