// credits.cpp: the credits part's cards and strips. Each card wobbles under
// the wire scene for a few seconds after a white flash: the role in small
// spaced capitals, the name large with a glow, a line under it, and the role's
// emblem drawn in light to one side. The two strips are five-frame loops
// added over the scene: a ring of lights turning, and the balance wheel of a
// brass clock swinging.
#include "tools/forge/pictures/common.h"
#include "tools/forge/texts.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

// The role's emblem, drawn in lines of light round (cx, cy), scaled by k.
void emblem(Canvas& c, int kind, float cx, float cy, float k, Rgb col) {
    const auto seg = [&](float x0, float y0, float x1, float y1, Rgb colour, float width) {
        line(c, cx + k * x0, cy + k * y0, cx + k * x1, cy + k * y1, colour, width);
    };
    switch (kind) {
        case 0:   // code: nested brackets and a cursor
            seg(-18, -22, -30, 0, col, 1.4f);
            seg(-30, 0, -18, 22, col, 1.4f);
            seg(18, -22, 30, 0, col, 1.4f);
            seg(30, 0, 18, 22, col, 1.4f);
            seg(6, -20, -6, 20, col, 1.2f);
            break;
        case 1:   // music: a decaying waveform
            for (int x = -40; x < 40; ++x) {
                const float a = std::sin(float(x) * 0.5f) * 20 * std::exp(-float(x + 40) / 50.0f);
                const float b = std::sin(float(x + 1) * 0.5f) * 20 * std::exp(-float(x + 41) / 50.0f);
                seg(float(x), a, float(x + 1), b, col, 1.2f);
            }
            break;
        case 2:   // graphics: a prism splitting a beam
            seg(-16, 16, 0, -14, col, 1.2f);
            seg(0, -14, 16, 16, col, 1.2f);
            seg(16, 16, -16, 16, col, 1.2f);
            seg(-44, 4, -8, 2, Rgb{1, 1, 1} * 0.8f, 1.0f);
            for (int j = 0; j < 6; ++j) seg(8, 2, 44, -6 + float(j) * 5, hsv(float(j) / 7, 0.8f, 1.0f), 1.0f);
            break;
        default: {   // 3d: a cube in wire
            const float s = 16;
            const float p[8][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}, {-s + 9, -s - 8}, {s + 9, -s - 8}, {s + 9, s - 8}, {-s + 9, s - 8}};
            const int e[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
            for (const auto& q : e) seg(p[q[0]][0], 4 + p[q[0]][1], p[q[1]][0], 4 + p[q[1]][1], col, 1.1f);
            break;
        }
    }
}

// A card: the role in small spaced capitals, the name large with a glow, a
// line under it, the role's emblem drawn in light to one side. The part draws
// the credits scene in wire over the card with a camera that keeps the wire
// below the frame's row 100; the card lands on rows 10 to 30 and wobbles by
// ten, so every word stays within the card's top 70 rows, and below them the
// card is black for the wire to draw on.
Canvas card(int i) {
    const Rgb tints[4] = {{0.35f, 0.85f, 1.0f}, {1.0f, 0.65f, 0.3f}, {1.0f, 0.4f, 0.65f}, {0.55f, 1.0f, 0.5f}};
    const Rgb t = tints[i];
    Canvas c(320, 200);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 320; ++x) {
            const float n = fbm(float(x) / 60, float(y) / 30, uint32_t(100 + i), 4);
            c.at(x, y) = t * ((0.02f + 0.04f * n) * std::clamp((80 - float(y)) / 40, 0.0f, 1.0f));
        }
    const float ex = i % 2 ? 284.0f : 36.0f, tx = 160.0f;
    emblem(c, i, ex, 34, 0.62f, t * 0.9f);
    glow(c, ex, 38, 40, t * 0.1f);
    bloom(c, 0.3f, 4, 0.8f);
    TypeStyle role;
    role.size = 9;
    role.weight = 0.14f;
    role.tracking = 0.8f;
    role.top = role.bottom = t;
    setText(c, kCredits[i].role, tx, 5, role);
    TypeStyle name;
    name.size = 27;
    name.weight = 0.13f;
    name.tracking = 0.22f;
    name.top = {1, 1, 1};
    name.bottom = mix(t, Rgb{1, 1, 1}, 0.4f);
    name.glow = t * 0.25f;
    name.glowRadius = 6;
    setText(c, kCredits[i].name, tx, 20, name);
    for (int x = int(tx) - 60; x < int(tx) + 60; ++x) c.add(x, 55, t * (0.5f * (1 - std::fabs(float(x) - tx) / 60)));
    TypeStyle line2 = role;
    line2.size = 8;
    line2.tracking = 0.25f;
    line2.top = line2.bottom = {0.8f, 0.8f, 0.85f};
    setText(c, kCredits[i].line, tx, 60, line2);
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

// The beating heart of a brass clock, frame f of 5: the strip plays its
// frames forwards and back, so the balance wheel swings through its arc and
// back while the escape wheel behind rocks a tooth; ruby jewels at the pivots,
// a blued hairspring, warm light from the upper left and a cold rim.
Canvas balanceWheel(int f) {
    enum { kBrass, kSteel, kRuby };
    Canvas c(200, 200);
    View v;
    v.eye = {-0.5f, 0.9f, -3.6f};
    v.target = {0.15f, -0.05f, 0};
    v.fov = 42;
    v.sun = {1.5f, 1.15f, 0.75f};
    v.sunDir = normalize(V3{-0.6f, 0.7f, -0.5f});
    v.ambient = {0.06f, 0.05f, 0.04f};
    v.lights = {{{2.2f, -0.6f, 1.2f}, {0.35f, 0.55f, 1.0f}, 3.5f}};
    v.shadowSteps = 16;
    v.maxDist = 10;
    v.maxSteps = 70;
    v.sky = [](V3 d) {   // for the brass to mirror: a warm window up left, dark elsewhere
        const float k = std::clamp((-d.x * 0.7f + d.y * 0.7f - 0.3f) * 2.0f, 0.0f, 1.0f);
        return Rgb{1.0f, 0.75f, 0.45f} * (0.9f * k * k);
    };
    v.materials = {
        {{0.95f, 0.66f, 0.3f}, {}, {}, 1.6f, 30, 0.6f},
        {{0.15f, 0.25f, 0.7f}, {0.02f, 0.04f, 0.12f}, {}, 1.5f, 80, 0.3f},
        {{0.5f, 0.02f, 0.05f}, {0.35f, 0.0f, 0.04f}, {0.2f, 0.0f, 0.03f}, 1.8f, 120, 0.3f},
    };
    // The balance swings from -0.9 to 0.9 radians over the five frames; the
    // escape wheel turns a quarter of a tooth meanwhile.
    const float swing = -0.9f + 0.45f * float(f);
    const float escape = 0.1f * float(f);
    const SceneFn scene = [swing, escape](V3 p) {
        Sample s{1e9f, kBrass};
        // The balance wheel faces the camera, turning about z: a flat rim,
        // three spokes, timing screws, the staff.
        const V3 b = rotZ(p - V3{-0.1f, 0.05f, 0}, swing);
        const float rb = std::hypot(b.x, b.y);
        if (rb < 1.05f && std::fabs(b.z) < 0.3f) {
            float wheel = sdBox(V3{rb - 0.82f, b.z, 0}, V3{0.05f, 0.035f, 1}) - 0.012f;
            const float sector = std::round(std::atan2(b.y, b.x) / (kPi / 3)) * (kPi / 3);
            wheel = std::fmin(wheel, sdBox(rotZ(b, -sector), V3{0.8f, 0.025f, 0.02f}));
            if (rb > 0.8f) {
                const float a = std::round(std::atan2(b.y, b.x) / (2 * kPi / 10)) * (2 * kPi / 10);
                wheel = std::fmin(wheel, sdSphere(b - V3{0.9f * std::cos(a), 0.9f * std::sin(a), 0}, 0.045f));
            }
            wheel = std::fmin(wheel, sdCylinder(rotX(b, kPi / 2), 0.07f, 0.12f));
            s = {wheel, kBrass};
            // The hairspring, a flat spiral behind the wheel.
            if (rb < 0.55f) {
                const V3 h = b - V3{0, 0, 0.14f};
                const float pitch = 0.055f;
                float t = (rb - 0.1f - pitch * std::atan2(h.y, h.x) / (2 * kPi)) / pitch;
                t = (t - std::floor(t) - 0.5f) * pitch;
                float spring = std::hypot(t, h.z) - 0.011f;
                spring = std::fmax(spring, std::fmax(rb - 0.5f, 0.09f - rb));
                if (spring < s.d) s = {spring * 0.8f, kSteel};
            }
        } else {
            s.d = std::fmax(rb - 1.0f, std::fabs(b.z) - 0.25f);
        }
        // The escape wheel below right, further back: fifteen hooked teeth.
        const V3 e = rotZ(p - V3{0.95f, -0.95f, 0.45f}, escape);
        const float re = std::hypot(e.x, e.y);
        if (re < 0.7f && std::fabs(e.z) < 0.2f) {
            const float tooth = std::fmod(std::atan2(e.y, e.x) / (2 * kPi) * 15 + 15.0f, 1.0f);
            float gear = std::fmax((re - (0.5f + 0.09f * std::pow(tooth, 3.0f))) * 0.7f, std::fabs(e.z) - 0.03f);
            gear = std::fmax(gear, -(re - 0.36f) * 0.7f);
            const float sector = std::round(std::atan2(e.y, e.x) / (2 * kPi / 5)) * (2 * kPi / 5);
            gear = std::fmin(gear, sdBox(rotZ(e, -sector), V3{0.4f, 0.025f, 0.025f}));
            if (gear < s.d) s = {gear, kBrass};
        } else {
            s.d = std::fmin(s.d, std::fmax(re - 0.65f, std::fabs(e.z) - 0.15f));
        }
        // The pallet fork between them.
        const V3 q = rotZ(p - V3{0.45f, -0.42f, 0.25f}, -0.8f + 0.12f * swing);
        const float fork = std::fmin(sdBox(q, V3{0.42f, 0.035f, 0.025f}), sdBox(q - V3{0.38f, -0.08f, 0}, V3{0.03f, 0.1f, 0.03f}));
        if (fork < s.d) s = {fork, kSteel};
        // Ruby jewels at the pivots.
        for (V3 j : {V3{-0.1f, 0.05f, -0.13f}, V3{0.95f, -0.95f, 0.4f}, V3{0.45f, -0.42f, 0.2f}}) {
            const float d = sdSphere(p - j, 0.05f);
            if (d < s.d) s = {d, kRuby};
        }
        return s;
    };
    march(c, scene, v);
    bloom(c, 0.55f, 4, 0.6f);
    vignette(c, 0.3f);
    return c;
}

}  // namespace

void writeCredits(Output& out) {
    for (int i = 0; i < 4; ++i) save15(out, "datas\\cred" + std::to_string(i + 1) + ".gpk", card(i));
    for (int f = 0; f < 5; ++f) {
        save15(out, "datas\\im16_0" + std::to_string(f + 1) + ".gpk", lightRing(f));
        save15(out, "datas\\im17_0" + std::to_string(f + 1) + ".gpk", balanceWheel(f));
    }
}

}  // namespace forge::pics
