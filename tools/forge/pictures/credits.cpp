// credits.cpp: the credits part's cards and strips. Each card wobbles under
// the wire scene for a few seconds after a white flash: the role in small
// spaced capitals, the name large with a glow, a line under it, and the role's
// emblem drawn in light to one side. The two strips are five-frame loops
// added over the scene: a ring of lights turning, and a folded prism turning.
#include "tools/forge/pictures/common.h"
#include "tools/forge/texts.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

void emblem(Canvas& c, int kind, float cx, float cy, Rgb col) {
    switch (kind) {
        case 0:   // code: nested brackets and a cursor
            line(c, cx - 18, cy - 22, cx - 30, cy, col, 1.4f);
            line(c, cx - 30, cy, cx - 18, cy + 22, col, 1.4f);
            line(c, cx + 18, cy - 22, cx + 30, cy, col, 1.4f);
            line(c, cx + 30, cy, cx + 18, cy + 22, col, 1.4f);
            line(c, cx + 6, cy - 20, cx - 6, cy + 20, col, 1.2f);
            break;
        case 1:   // music: a decaying waveform
            for (int x = -40; x < 40; ++x) {
                const float a = std::sin(float(x) * 0.5f) * 20 * std::exp(-float(x + 40) / 50.0f);
                const float b = std::sin(float(x + 1) * 0.5f) * 20 * std::exp(-float(x + 41) / 50.0f);
                line(c, cx + float(x), cy + a, cx + float(x + 1), cy + b, col, 1.2f);
            }
            break;
        case 2:   // graphics: a prism splitting a beam
            line(c, cx - 16, cy + 16, cx, cy - 14, col, 1.2f);
            line(c, cx, cy - 14, cx + 16, cy + 16, col, 1.2f);
            line(c, cx + 16, cy + 16, cx - 16, cy + 16, col, 1.2f);
            line(c, cx - 44, cy + 4, cx - 8, cy + 2, Rgb{1, 1, 1} * 0.8f, 1.0f);
            for (int k = 0; k < 6; ++k) line(c, cx + 8, cy + 2, cx + 44, cy - 6 + float(k) * 5, hsv(float(k) / 7, 0.8f, 1.0f), 1.0f);
            break;
        default: {   // 3d: a cube in wire
            const float s = 16;
            const float p[8][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}, {-s + 9, -s - 8}, {s + 9, -s - 8}, {s + 9, s - 8}, {-s + 9, s - 8}};
            const int e[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
            for (const auto& k : e) line(c, cx + p[k[0]][0], cy + 4 + p[k[0]][1], cx + p[k[1]][0], cy + 4 + p[k[1]][1], col, 1.1f);
            break;
        }
    }
}

Canvas card(int i) {
    const Rgb tints[4] = {{0.35f, 0.85f, 1.0f}, {1.0f, 0.65f, 0.3f}, {1.0f, 0.4f, 0.65f}, {0.55f, 1.0f, 0.5f}};
    const Rgb t = tints[i];
    Canvas c(320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const float n = fbm(float(x) / 60, float(y) / 60, uint32_t(100 + i), 4);
            c.at(x, y) = t * (0.03f + 0.05f * n) * (1.0f - 0.6f * std::fabs(float(y) - 100) / 100);
        }
    const float ex = i % 2 ? 272.0f : 58.0f, tx = i % 2 ? 122.0f : 188.0f;
    emblem(c, i, ex, 100, t * 0.9f);
    glow(c, ex, 100, 55, t * 0.12f);
    bloom(c, 0.3f, 4, 0.8f);
    TypeStyle role;
    role.size = 9;
    role.weight = 0.13f;
    role.tracking = 0.8f;
    role.top = role.bottom = t;
    setText(c, kCredits[i].role, tx, 64, role);
    TypeStyle name;
    name.size = 28;
    name.weight = 0.12f;
    name.tracking = 0.3f;
    name.top = {1, 1, 1};
    name.bottom = mix(t, Rgb{1, 1, 1}, 0.4f);
    name.glow = t * 0.25f;
    name.glowRadius = 6;
    name.shadow = {0, 0, 0};
    name.shadowAlpha = 0.6f;
    setText(c, kCredits[i].name, tx, 82, name);
    for (int x = int(tx) - 50; x < int(tx) + 50; ++x) c.add(x, 122, t * (0.5f * (1 - std::fabs(float(x) - tx) / 50)));
    TypeStyle line2 = role;
    line2.size = 8;
    line2.tracking = 0.25f;
    line2.top = line2.bottom = {0.75f, 0.75f, 0.8f};
    setText(c, kCredits[i].line, tx, 132, line2);
    vignette(c, 0.4f);
    return c;
}

// Two tilted rings of lights turning against each other, frame f of 5 (the
// loop closes: each ring moves on by a fifth of its spacing a frame).
Canvas lightRing(int f) {
    Canvas c(200, 200);
    glow(c, 100, 92, 60, Rgb{0.04f, 0.1f, 0.18f});
    auto ring = [&](int n, float radius, float tilt, float dir, Rgb tint) {
        for (int k = 0; k < n; ++k) {
            const float a = 2 * kPi * (float(k) + dir * float(f) / 5.0f) / float(n);
            const float depth = 0.5f + 0.5f * std::sin(a);
            const float x = 100 + radius * std::cos(a), y = 92 + radius * std::sin(a) * tilt;
            glow(c, x, y, 5 + 9 * depth, tint * (0.15f + 0.3f * depth));
            glow(c, x, y, 1.5f + 2.5f * depth, Rgb{0.9f, 1.0f, 1.0f} * (0.4f + 0.6f * depth));
        }
    };
    ring(12, 80, 0.38f, 1, Rgb{0.2f, 0.6f, 1.0f});
    ring(8, 46, -0.55f, -1, Rgb{0.5f, 0.3f, 1.0f});
    glow(c, 100, 92, 14, Rgb{0.5f, 0.8f, 1.0f});
    return c;
}

Canvas prism(int f) {
    enum { kGlass };
    Canvas c(200, 200);
    View v;
    v.eye = {0, 0.4f, -3.2f};
    v.target = {0, 0, 0};
    v.fov = 40;
    v.sun = {0.9f, 0.6f, 0.3f};
    v.sunDir = normalize(V3{0.6f, 0.7f, -0.4f});
    v.ambient = {0.05f, 0.03f, 0.02f};
    v.shadows = false;
    v.materials = {{{0.7f, 0.45f, 0.2f}, {0.05f, 0.02f, 0}, {0.25f, 0.12f, 0.04f}, 1.2f, 40, 0}};
    const float a = 2 * kPi / 4 * float(f) / 5.0f;   // the shape repeats every quarter turn
    march(c, [a](V3 p) {
        const V3 q = vabs(rotX(rotY(p, a), 0.5f));
        return Sample{std::fmax((q.x + q.y + q.z - 0.75f) * 0.57735f, sdBox(q, V3{0.55f, 0.55f, 0.55f})), kGlass};
    }, v);
    bloom(c, 0.4f, 4, 0.6f);
    return c;
}

}  // namespace

void writeCredits(Output& out) {
    for (int i = 0; i < 4; ++i) save15(out, "datas\\cred" + std::to_string(i + 1) + ".gpk", card(i));
    for (int f = 0; f < 5; ++f) {
        save15(out, "datas\\im16_0" + std::to_string(f + 1) + ".gpk", lightRing(f));
        save15(out, "datas\\im17_0" + std::to_string(f + 1) + ".gpk", prism(f));
    }
}

}  // namespace forge::pics
