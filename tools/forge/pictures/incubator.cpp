// incubator.cpp: the incubator scene's overlays, both added with saturation.
// At its left edge, glass tubes in the dark with a green-lit liquid and a
// small curled form asleep in the middle one. Later, ten greetings strips, one
// name each, set large with a glow in its own colour.
#include "tools/forge/pictures/common.h"
#include "tools/forge/texts.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

Canvas tubes() {
    enum { kGlass, kLiquid, kForm, kCap };
    Canvas c(174, 240);
    View v;
    v.eye = {0, 0.2f, -5.2f};
    v.target = {0, 0.1f, 0};
    v.fov = 50;
    v.sun = {0.1f, 0.12f, 0.12f};
    v.ambient = {0.01f, 0.02f, 0.02f};
    v.lights = {{{0, -1.6f, -1.0f}, {0.2f, 0.8f, 0.5f}, 3}};
    v.shadows = false;
    v.maxDist = 14;
    v.materials = {
        {{0.05f, 0.08f, 0.08f}, {}, {}, 1.0f, 60, 0},
        {{0.05f, 0.2f, 0.12f}, {0.04f, 0.25f, 0.14f}, {0.05f, 0.25f, 0.14f}, 0.6f, 40, 0},
        {{0.6f, 0.5f, 0.45f}, {0.2f, 0.12f, 0.1f}, {}, 0.3f, 16, 0},
        {{0.3f, 0.3f, 0.32f}, {}, {}, 1.0f, 40, 0},
    };
    march(c, [](V3 p) {
        Sample s{1e9f, kGlass};
        for (int t = -1; t <= 1; ++t) {
            const V3 q = p - V3{float(t) * 1.15f, 0, float(t * t) * 0.6f};
            const float tube = sdCylinder(q, 0.48f, 1.9f);
            const float liquid = sdCylinder(q - V3{0, -0.3f, 0}, 0.42f, 1.55f);
            const float caps = std::fmin(sdCylinder(q - V3{0, 2.0f, 0}, 0.55f, 0.14f), sdCylinder(q - V3{0, -2.0f, 0}, 0.55f, 0.14f));
            if (caps < s.d) s = {caps, kCap};
            if (liquid < s.d) s = {liquid, kLiquid};
            else if (std::fabs(tube) < s.d && tube > 0) s = {tube, kGlass};
        }
        // A curled form in the middle tube.
        const float form = smin(sdSphere(p - V3{0, 0.05f, 0}, 0.2f), sdTorus(rotX(p - V3{0.02f, -0.2f, 0}, 1.2f), 0.16f, 0.08f), 0.1f);
        if (form < s.d) s = {form, kForm};
        return s;
    }, v);
    // Bubbles rising in the liquid.
    Rng r(111);
    for (int i = 0; i < 40; ++i) glow(c, r.range(20, 154), r.range(40, 220), r.range(1, 2.5f), Rgb{0.3f, 0.7f, 0.5f} * r.uniform());
    bloom(c, 0.25f, 5, 0.8f);
    limitMean(c, 0.12f);
    return c;
}

}  // namespace

void writeIncubator(Output& out) {
    {
        Canvas c(320, 400);
        for (size_t i = 0; i < kGreetings.size(); ++i) {
            const float y0 = float(i) * 40;
            const Rgb col = hsv(0.52f + float(i) * 0.097f, 0.55f, 1.0f);
            TypeStyle st;
            st.size = 16;
            st.weight = 0.12f;
            st.tracking = 0.3f;
            st.top = {1, 1, 1};
            st.bottom = col;
            st.glow = col * 0.22f;
            st.glowRadius = 5;
            st.align = 0;
            const float w = setText(c, kGreetings[i], 14, y0 + 10, st);
            // A short rule after the name, fading out.
            for (int x = int(14 + w + 8); x < 300; ++x)
                c.add(x, int(y0) + 28, col * (0.45f * std::max(0.0f, 1 - float(x - int(14 + w + 8)) / 90)));
        }
        save15(out, "datas\\greets.gpk", c);
    }
    save15(out, "datas\\lab2.gpk", tubes());
}

}  // namespace forge::pics
