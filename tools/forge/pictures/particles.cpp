// particles.cpp: the two wide pictures the particle part slides past each other
// before its rings open. The rings are added over them, so both stay dark
// where the rings will turn (the middle of the frame once slid): behind, deep
// space with a dim nebula on its wings; in front, a few comets and a ringed
// planet at the far end.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {

void writeParticles(Output& out) {
    {
        Canvas c(640, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 640; ++x) {
                const float n = fbm(float(x) / 110, float(y) / 80, 141, 5);
                const float w = fbm(float(x) / 50 + 7, float(y) / 50, 142, 4);
                // The view ends on columns 319 to 638: darker in its middle.
                const float mid = std::clamp(std::fabs(float(x) - 479) / 160.0f, 0.0f, 1.0f);
                const float k = 0.35f + 0.65f * mid * mid;
                c.at(x, y) = (mix(Rgb{0.01f, 0.0f, 0.03f}, Rgb{0.16f, 0.05f, 0.2f}, std::clamp(n * 1.7f - 0.5f, 0.0f, 1.0f)) +
                              Rgb{0.05f, 0.12f, 0.2f} * std::pow(std::max(0.0f, w - 0.5f) * 2.5f, 2.0f)) * k;
            }
        stars(c, 500, 143, 0.55f);
        save15(out, "datas\\ptclback.gpk", c);
    }
    {
        Canvas c(640, 240);
        Rng r(144);
        for (int i = 0; i < 7; ++i) {   // comets with fading tails
            const float x = r.range(20, 600), y = r.range(20, 220), len = r.range(40, 110);
            for (int s = 0; s < 40; ++s) {
                const float t = float(s) / 40;
                glow(c, x - len * t, y + len * 0.2f * t, 2.5f * (1 - t) + 0.5f, Rgb{0.3f, 0.5f, 0.8f} * (0.3f * (1 - t)));
            }
            glow(c, x, y, 3, Rgb{0.9f, 0.95f, 1.0f});
        }
        // A ringed planet low at the front picture's start (the first columns
        // shown are 1 to 320, sliding out to the right).
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 200; ++x) {
                const float dx = float(x) - 60, dy = float(y) - 190;
                const float d = std::hypot(dx, dy);
                if (d < 42) {
                    const float lit = std::clamp((-dx * 0.6f - dy * 0.8f) / 42 + 0.4f, 0.0f, 1.0f);
                    const float band = 0.8f + 0.2f * std::sin(dy * 0.5f + fbm(float(x) / 10, float(y) / 4, 145, 2) * 4);
                    c.blend(x, y, Rgb{0.6f, 0.4f, 0.3f} * (lit * band), std::clamp(42 - d, 0.0f, 1.0f));
                }
                const float er = std::hypot(dx / 78, dy / 14);
                if (std::fabs(er - 1) < 0.08f && !(d < 42 && dy < 0)) c.add(x, y, Rgb{0.35f, 0.3f, 0.25f} * (1 - std::fabs(er - 1) / 0.08f));
            }
        save15(out, "datas\\im182.gpk", c);
    }
}

}  // namespace forge::pics
