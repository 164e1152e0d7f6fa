// intro.cpp: the opening part's pictures. The text is added over the
// backgrounds with saturation, so the grounds stay dark and quiet:
// the basement where the machine woke (first ground), embers of a burnt city
// (the ground of the backward scroll), a moonlit horizon left dark at its lower
// left where the cut-outs jitter; the phrase card; the story; and the small
// picture whose three rectangles each hold one whole shape.
#include "tools/forge/pictures/common.h"
#include "tools/forge/texts.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

enum { kWall, kPipe, kMachine, kScreen, kBulb };

Sample basement(V3 p) {
    Sample s{std::fmin(p.y, 6.0f - p.z), kWall};
    s.d = std::fmin(s.d, std::fmin(p.x + 7.0f, 7.0f - p.x));
    // Pipes along the back wall (looked at only near their box).
    if (sdBox(p - V3{0, 3.05f, 5.55f}, V3{8.2f, 0.75f, 0.45f}) < s.d)
        for (int i = 0; i < 3; ++i) {
            const float y = 2.6f + 0.45f * float(i);
            const float d = sdCapsule(p, V3{-8, y, 5.6f - 0.1f * float(i)}, V3{8, y, 5.6f - 0.1f * float(i)}, 0.12f + 0.04f * float(i));
            if (d < s.d) s = {d, kPipe};
        }
    const float riser = sdCapsule(p, V3{-3.2f, 0, 5.4f}, V3{-3.2f, 5, 5.4f}, 0.18f);
    if (riser < s.d) s = {riser, kPipe};
    const float bulb = sdSphere(p - V3{-2.4f, 3.6f, 2.4f}, 0.09f);
    if (bulb < s.d) s = {bulb, kBulb};
    const float wire = sdCapsule(p, V3{-2.4f, 3.6f, 2.4f}, V3{-2.4f, 6, 2.4f}, 0.01f);
    if (wire < s.d) s = {wire, kPipe};
    // The machine: a stack of cabinets with a round screen, cables to the floor
    // (looked at only near its box).
    if (sdBox(p - V3{1.3f, 1.8f, 3.5f}, V3{3.8f, 2.0f, 1.9f}) > s.d) return s;
    float m = sdRoundBox(p - V3{0.6f, 1.2f, 4.2f}, V3{1.5f, 1.2f, 0.9f}, 0.08f);
    m = std::fmin(m, sdRoundBox(p - V3{0.6f, 2.9f, 4.4f}, V3{1.1f, 0.5f, 0.7f}, 0.06f));
    m = std::fmin(m, sdRoundBox(p - V3{-1.6f, 0.8f, 4.6f}, V3{0.6f, 0.8f, 0.6f}, 0.05f));
    for (int i = 0; i < 4; ++i)
        m = std::fmin(m, sdCapsule(p, V3{1.9f + 0.15f * float(i), 0.6f + 0.3f * float(i), 4.0f}, V3{3.4f + 0.5f * float(i), 0.05f, 3.0f - 0.4f * float(i)}, 0.05f));
    m = smax(m, -sdCylinder(rotX(p - V3{0.6f, 1.35f, 3.25f}, kPi / 2), 0.62f, 0.2f), 0.04f);
    if (m < s.d) s = {m, kMachine};
    const float screen = sdCylinder(rotX(p - V3{0.6f, 1.35f, 3.42f}, kPi / 2), 0.56f, 0.03f);
    if (screen < s.d) s = {screen, kScreen};
    return s;
}

Canvas basementPicture() {
    Canvas c(320, 240);
    View v;
    v.eye = {-0.6f, 1.7f, -2.2f};
    v.target = {0.5f, 1.5f, 4};
    v.fov = 60;
    v.sun = {0, 0, 0};
    v.ambient = {0.03f, 0.036f, 0.06f};
    // The screen's cold glow, the bulb's warm one, and grey daylight from a
    // grating high on the right.
    v.lights = {{{0.6f, 1.4f, 2.6f}, {0.2f, 0.55f, 0.8f}, 3.5f}, {{-2.4f, 3.45f, 2.4f}, {0.9f, 0.6f, 0.3f}, 3.0f},
                {{5.5f, 4.2f, 1.0f}, {0.25f, 0.3f, 0.4f}, 6.0f}};
    v.fog = {0.02f, 0.03f, 0.05f};
    v.fogDensity = 0.05f;
    v.maxDist = 25;
    v.maxSteps = 72;
    v.shadowSteps = 14;
    v.materials = {
        {{0.45f, 0.42f, 0.4f}, {}, {}, 0.05f, 8, 0},
        {{0.35f, 0.3f, 0.28f}, {}, {}, 0.6f, 30, 0},
        {{0.3f, 0.32f, 0.36f}, {}, {}, 0.4f, 24, 0},
        {{0.1f, 0.1f, 0.1f}, {0.15f, 0.5f, 0.75f}, {0.1f, 0.3f, 0.5f}, 0, 1, 0},
        {{0.1f, 0.1f, 0.1f}, {2, 1.5f, 0.8f}, {0.8f, 0.5f, 0.2f}, 0, 1, 0},
    };
    v.surface = [](int mat, V3 p, V3, Rgb& albedo, Rgb& emit) {
        if (mat == kScreen) {
            // Scan lines and a ring on the screen.
            const float r = std::hypot(p.x - 0.6f, p.y - 1.35f);
            const float ring = std::fabs(r - 0.32f) < 0.025f ? 1.0f : 0.0f;
            emit = emit * (0.6f + 0.4f * float(int(p.y * 60) & 1)) + Rgb{0.3f, 0.9f, 1.0f} * ring;
        }
        if (mat == kWall) albedo = albedo * (0.7f + 0.3f * fbm(p.x * 1.3f, p.y * 1.3f + p.z, 4, 3));
        if (mat == kMachine && std::fmod(std::fabs(p.y) * 5.0f, 1.0f) < 0.06f) albedo = albedo * 0.4f;
    };
    march(c, basement, v);
    bloom(c, 0.35f, 6, 0.7f);
    vignette(c, 0.45f);
    // Lifted into the mid-tones: the frame pulses down to a thirtieth of its
    // light, and what it darkens must still read.
    exposeTo(c, 0.28f);
    grain(c, 0.008f, 21);
    return c;
}

// The skyline of a burnt city against the glow of its fires: smoke in the sky,
// two rows of broken towers, embers in the rubble below.
Canvas embers() {
    Canvas c(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float fx = float(x), fy = float(y);
            const float smoke = fbm(fx / 70, fy / 30 - 2, 41, 5);
            const float glowK = std::clamp((fy - 20) / 140, 0.0f, 1.0f);
            Rgb col = ramp({{0, {0.015f, 0.01f, 0.02f}}, {0.5f, {0.12f, 0.03f, 0.03f}}, {1, {0.55f, 0.16f, 0.05f}}}, glowK * glowK);
            c.at(x, y) = col * (0.55f + 0.7f * smoke);
        }
    // Broken towers: each a width, a height and a ragged top.
    auto skyline = [](float x, uint32_t seed, float base, float tall) {
        const int b = int(std::floor(x / 17));
        const float h = hash01(b, 0, seed), w = hash01(b, 1, seed);
        if (w < 0.2f) return base;   // a gap where a tower fell
        const float rag = 8 * hash01(int(std::floor(x / 3)), b, seed + 1) * hash01(b, 2, seed);
        return base - tall * (0.3f + 0.7f * h * h) + rag;
    };
    silhouette(c, [&](float x) { return skyline(x + 7, 44, 176, 80); }, Rgb{0.09f, 0.03f, 0.025f}, 0.9f, Rgb{0.2f, 0.06f, 0.02f});
    silhouette(c, [&](float x) { return skyline(x * 0.8f, 47, 196, 110); }, Rgb{0.01f, 0.005f, 0.008f}, 1.0f, Rgb{0.35f, 0.1f, 0.03f});
    // Fire behind the windows of the near towers: a few rows burning, most dark.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float top = skyline(float(x) * 0.8f, 47, 196, 110);
            if (float(y) < top + 4 || y > 200 || (x % 6) > 2 || (y % 7) > 3) continue;
            const float h = hash01(x / 6, y / 7, 48);
            const float burn = fbm(float(x) / 30, float(y) / 14, 49, 2);
            if (h > 0.86f - 0.7f * std::max(0.0f, burn - 0.45f)) c.at(x, y) = Rgb{1.0f, 0.42f, 0.1f} * (0.2f + 0.6f * (h - 0.5f));
        }
    // Embers in the rubble, and sparks rising.
    for (int y = 170; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float vein = fbm(float(x) / 16, float(y) / 7, 46, 3);
            c.add(x, y, Rgb{1.0f, 0.3f, 0.06f} * (std::pow(std::max(0.0f, vein - 0.56f) * 3.2f, 2.0f) * (float(y - 170) / 70)));
        }
    Rng r(43);
    for (int i = 0; i < 90; ++i) {
        const float x = r.range(0, 320), y = r.range(20, 220), k = r.uniform();
        glow(c, x, y, 1.2f + 1.8f * k, Rgb{1.0f, 0.5f, 0.15f} * (0.12f + 0.45f * k * k));
    }
    bloom(c, 0.3f, 5, 0.6f);
    vignette(c, 0.35f);
    exposeTo(c, 0.28f);
    return c;
}

// Moonrise over hills and a lake: silver-lined clouds, three ridges paling
// into the mist, the moon's path on the water; the near ridge at the lower
// left stays dark where the cut-outs jitter.
Canvas moonHorizon() {
    Canvas c(320, 240);
    const float mx = 238, my = 70;
    verticalGradient(c, {{0, {0.02f, 0.035f, 0.1f}}, {0.45f, {0.08f, 0.11f, 0.24f}}, {0.68f, {0.22f, 0.26f, 0.4f}}, {1, {0.05f, 0.06f, 0.1f}}});
    stars(c, 260, 51, 0.6f, [](float) { return 150.0f; });
    glow(c, mx, my, 150, Rgb{0.12f, 0.14f, 0.22f});
    // Clouds: bands of noise, lit at their edges nearer the moon.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 320; ++x) {
            const float fx = float(x), fy = float(y);
            const float n = fbm(fx / 90 + fy / 200, fy / 22, 56, 5);
            const float cover = std::clamp((n - 0.52f) * 5.0f, 0.0f, 1.0f) * std::clamp((fy - 10) / 60, 0.0f, 1.0f);
            const float near = std::exp(-std::hypot(fx - mx, fy - my) / 70);
            const float edge = cover * (1 - cover) * 4;
            c.at(x, y) = mix(c.at(x, y), Rgb{0.06f, 0.07f, 0.13f} + Rgb{0.5f, 0.52f, 0.6f} * (near * 0.6f), cover * 0.85f) +
                         Rgb{0.45f, 0.47f, 0.55f} * (edge * near);
        }
    // Two far ridges, each paler with distance, mist pooled at their feet.
    const Rgb ridge[2] = {{0.2f, 0.23f, 0.36f}, {0.1f, 0.12f, 0.21f}};
    const float base[2] = {150, 168}, tall[2] = {26, 30};
    for (int k = 0; k < 2; ++k) {
        const uint32_t seed = 53u + uint32_t(k) * 7u;
        silhouette(c, [&](float x) { return base[k] - tall[k] * fbm(x / (70 - 15 * float(k)), float(k), seed, 4) - 8 * std::sin(x / 45 + float(k)); },
                   ridge[k], 1, Rgb{0.12f, 0.13f, 0.2f} * (0.6f - 0.2f * float(k)));
        for (int y = int(base[k]) - 14; y < int(base[k]) + 6; ++y)
            for (int x = 0; x < 320; ++x)
                c.add(x, y, Rgb{0.1f, 0.11f, 0.16f} * (std::exp(-std::fabs(float(y) - base[k] + 4) / 5) * fbm(float(x) / 40, float(y) / 6, seed + 1, 3)));
    }
    // The lake below them: the sky mirrored, the moon's path broken by ripples.
    const float shore = 172;
    for (int y = int(shore); y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float fx = float(x), fy = float(y);
            const float ripple = fbm(fx / 20, fy / 1.5f, 57, 3);
            const float path = std::exp(-std::pow((fx - mx) / (10 + 0.6f * (fy - shore)), 2.0f)) * std::clamp(ripple * 2 - 0.55f, 0.0f, 1.0f);
            const Rgb water = Rgb{0.1f, 0.12f, 0.22f} * (0.7f + 0.6f * ripple) + Rgb{0.9f, 0.9f, 0.85f} * path;
            c.blend(x, y, water, std::clamp(fy - shore, 0.0f, 1.0f));
        }
    // The near shore: a dark headland from the left, falling into the water.
    silhouette(c, [](float x) { return 160 + std::max(0.0f, x - 110) * 0.75f - 22 * fbm(x / 30, 9, 60, 4); }, Rgb{0.02f, 0.025f, 0.045f}, 1,
               Rgb{0.08f, 0.09f, 0.14f});
    vignette(c, 0.45f, 0.6f, 0.4f);
    exposeTo(c, 0.26f);
    // The moon after the exposure, so its seas keep their detail.
    for (int y = int(my) - 32; y < int(my) + 32; ++y)
        for (int x = int(mx) - 32; x < int(mx) + 32; ++x) {
            const float d = std::hypot(float(x) - mx, float(y) - my);
            if (d >= 30) continue;
            const float k = std::clamp(30 - d, 0.0f, 1.0f);
            const float sea = fbm(float(x) / 11, float(y) / 11, 52, 4);
            const float limb = std::sqrt(1 - (d / 30) * (d / 30));
            const Rgb moon = Rgb{0.95f, 0.95f, 0.88f} * ((0.62f + 0.5f * std::clamp((sea - 0.35f) * 1.6f, 0.0f, 1.0f)) * (0.75f + 0.25f * limb));
            c.blend(x, y, moon, k);
        }
    glow(c, mx, my, 48, Rgb{0.16f, 0.17f, 0.22f});
    return c;
}

// The three cut-outs are the rectangles (53, 7) 60 x 16, (36, 30) 93 x 25 and
// (29, 63) 110 x 51, laid on the frame at about (22, 148), (31, 180) and
// (0, 145): the first and second fall inside the third there. Each holds one
// whole word, placed where the others leave room, so that on the frame they
// stack into a small title, centred on column 60: VORN, the engine's name
// between two rules, DREAMS.
Canvas cutOuts() {
    Canvas c(160, 120);
    TypeStyle small;
    small.size = 8;
    small.weight = 0.16f;
    small.tracking = 0.5f;
    small.top = {0.7f, 0.85f, 1.0f};
    small.bottom = {0.4f, 0.6f, 1.0f};
    small.glow = {0.05f, 0.12f, 0.25f};
    small.glowRadius = 2;
    setText(c, "VORN", 53 + 38, 7 + 4, small);
    TypeStyle mid = small;
    mid.size = 9;
    mid.tracking = 0.3f;
    mid.top = {1.0f, 0.8f, 0.6f};
    mid.bottom = {1.0f, 0.5f, 0.35f};
    mid.glow = {0.25f, 0.08f, 0.04f};
    setText(c, "DREAMS", 36 + 29, 30 + 7, mid);
    // In the third: the band of rows 19 to 34 and its left and right ends are
    // all that the other two leave uncovered.
    TypeStyle big = small;
    big.size = 12;
    big.weight = 0.15f;
    big.tracking = 0.35f;
    big.top = {1, 1, 1};
    big.bottom = {0.6f, 0.85f, 1.0f};
    big.glow = {0.08f, 0.2f, 0.4f};
    big.glowRadius = 2;
    const float w = setText(c, "PYX", 29 + 60, 63 + 21, big);
    for (int x = 29 + 4; x < 29 + 60 - int(w / 2) - 6; ++x) c.add(x, 63 + 27, Rgb{0.3f, 0.6f, 0.9f} * 0.8f);
    for (int x = 29 + 60 + int(w / 2) + 6; x < 29 + 106; ++x) c.add(x, 63 + 27, Rgb{0.3f, 0.6f, 0.9f} * 0.8f);
    // Nothing strays outside the three rectangles.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool in = (x >= 53 && x < 113 && y >= 7 && y < 23) || (x >= 36 && x < 129 && y >= 30 && y < 55) ||
                            (x >= 29 && x < 139 && y >= 63 && y < 114);
            if (!in) c.at(x, y) = {};
        }
    return c;
}

}  // namespace

void writeIntro(Output& out) {
    save15(out, "datas\\pic001.gpk", basementPicture());
    save15(out, "datas\\introcss.gpk", moonHorizon());
    save15(out, "datas\\crame.gpk", embers());
    {
        // Read in one musical row: three short lines, large, with a cold glow.
        Canvas c(320, 240);
        TypeStyle st;
        st.size = 18;
        st.weight = 0.13f;
        st.tracking = 0.22f;
        st.top = {0.85f, 0.95f, 1.0f};
        st.bottom = {0.4f, 0.7f, 1.0f};
        st.glow = {0.06f, 0.14f, 0.3f};
        st.glowRadius = 6;
        setText(c, "WE ARE THE ECHO", 160, 52, st);
        setText(c, "OF A MACHINE", 160, 92, st);
        st.top = {1, 1, 1};
        st.bottom = {1.0f, 0.8f, 0.6f};
        st.glow = {0.3f, 0.15f, 0.06f};
        st.size = 22;
        setText(c, "THAT DREAMS", 160, 134, st);
        save15(out, "datas\\phrase1.gpk", c);
    }
    {
        Canvas c(320, 2400);
        TypeStyle heading;
        heading.size = 13;
        heading.weight = 0.14f;
        heading.tracking = 0.16f;
        heading.top = {1, 1, 1};
        heading.bottom = {0.75f, 0.85f, 1.0f};
        heading.glow = {0.08f, 0.1f, 0.2f};
        heading.glowRadius = 4;
        // Bold enough to be read through the darkest beats of the pulse.
        TypeStyle body = heading;
        body.size = 14;
        body.weight = 0.13f;
        body.tracking = 0.14f;
        body.top = {0.85f, 0.9f, 1.0f};
        body.bottom = {0.6f, 0.75f, 1.0f};
        body.glow = {0.03f, 0.05f, 0.1f};
        body.glowRadius = 3;
        typesetLines(c, kIntroStory, 40, 22, heading, body);
        save15(out, "datas\\introtxt.gpk", c);
    }
    save15(out, "datas\\css.gpk", cutOuts());
}

}  // namespace forge::pics
