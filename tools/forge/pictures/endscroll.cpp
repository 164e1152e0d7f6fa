// endscroll.cpp: the end scroller's text and the picture under it: a calm sea
// at night, a low moon and its path on the water, dark enough that the text
// added over it stays white.
#include "tools/forge/pictures/common.h"
#include "tools/forge/texts.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {

void writeEndScroll(Output& out) {
    {
        Canvas c(320, 1966);
        TypeStyle heading;
        heading.size = 14;
        heading.weight = 0.12f;
        heading.tracking = 0.4f;
        heading.top = {1, 1, 1};
        heading.bottom = {0.7f, 0.85f, 1.0f};
        heading.glow = {0.08f, 0.12f, 0.25f};
        heading.glowRadius = 5;
        TypeStyle body = heading;
        body.size = 13;
        body.weight = 0.11f;
        body.tracking = 0.18f;
        body.top = {0.85f, 0.9f, 1.0f};
        body.bottom = {0.6f, 0.75f, 0.95f};
        body.glow = {0.03f, 0.05f, 0.1f};
        body.glowRadius = 3;
        typesetLines(c, kEndScroll, 250, 28, heading, body);
        save15(out, "datas\\endscrbk.gpk", c);
    }
    {
        Canvas c(320, 200);
        verticalGradient(c, {{0, {0.0f, 0.0f, 0.02f}}, {0.55f, {0.04f, 0.05f, 0.12f}}, {0.6f, {0.02f, 0.03f, 0.07f}}, {1, {0.0f, 0.0f, 0.02f}}});
        stars(c, 200, 151, 0.5f, [](float) { return 108.0f; });
        const float mx = 232, my = 86;
        glow(c, mx, my, 60, Rgb{0.08f, 0.08f, 0.12f});
        for (int y = 60; y < 112; ++y)
            for (int x = 200; x < 264; ++x)
                c.blend(x, y, Rgb{0.75f, 0.72f, 0.62f}, std::clamp(14 - std::hypot(float(x) - mx, float(y) - my), 0.0f, 1.0f));
        // A far shore, then the sea in front of it.
        silhouette(c, [](float x) { return 108 - 14 * std::max(0.0f, fbm(x / 30, 2, 153, 3) - 0.35f) * (x < 120 ? 2.0f : 0.3f); },
                   Rgb{0.0f, 0.0f, 0.01f}, 1);
        for (int y = 111; y < 200; ++y)   // glints on the swell below the moon
            for (int x = 0; x < 320; ++x) {
                const float k = float(y - 111) / 89;
                const float path = std::exp(-std::pow((float(x) - mx) / (6 + 40 * k), 2.0f));
                const float swell = fbm(float(x) / (3 + 6 * k), float(y) * 0.8f, 152, 2);
                c.at(x, y) = Rgb{0.01f, 0.02f, 0.05f} * (0.5f + swell) * (1 - 0.5f * k) + Rgb{0.6f, 0.55f, 0.45f} * (path * std::pow(swell, 2.0f) * 1.4f);
            }
        vignette(c, 0.4f);
        save15(out, "datas\\image03.gpk", c);
    }
}

}  // namespace forge::pics
