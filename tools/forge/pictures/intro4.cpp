// intro4.cpp: the three pictures of the fourth module's opening, shown one
// after another (the first cross-fades into the second, noise eats the second,
// the third lies under thinning noise and a slow white). A figure at the end
// of a pier facing a pale sun in the fog; a field of dead machine heads under a
// green moon; and the cyborg, half face and half machine, with its name.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

Canvas pier() {
    Canvas c(320, 240);
    // The sky is a vertical gradient, brightest in the band just above the horizon, with a wide
    // warm glow centred on the sun at (196, 116).
    verticalGradient(c, {{0, {0.35f, 0.38f, 0.46f}}, {0.45f, {0.78f, 0.7f, 0.66f}}, {0.58f, {0.88f, 0.8f, 0.72f}}, {1, {0.3f, 0.32f, 0.36f}}});
    glow(c, 196, 116, 90, Rgb{0.3f, 0.22f, 0.16f});
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const float d = std::hypot(float(x) - 196, float(y) - 116);
            // The sun's disc: clamp(27 - d) is 1 out to radius 26 and falls to 0 at 27, giving a
            // one-pixel soft edge at 0.9 opacity.
            c.blend(x, y, Rgb{1.0f, 0.97f, 0.9f}, std::clamp(27 - d, 0.0f, 1.0f) * 0.9f);
            // Mist drifting in bands.
            const float m = fbm(float(x) / 70, float(y) / 14, 91, 4);
            // Mist shows where the noise passes 0.45 and is capped at half strength; rows below
            // 110 get 0.8 of that, rows above 0.4, so the fog thickens towards the water.
            c.blend(x, y, Rgb{0.8f, 0.78f, 0.76f}, std::clamp((m - 0.45f) * 1.4f, 0.0f, 0.5f) * (float(y) > 110 ? 0.8f : 0.4f));
        }
    // Water below the horizon: darker, with the sun's path.
    for (int y = 132; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The water loop assigns rather than blends, so everything drawn above in rows 132 to
            // 239 is replaced, including the lower rim of the sun's disc, which reaches row 143;
            // the horizon cuts the sun.
            const float k = float(y - 132) / 108;
            Rgb col = mix(Rgb{0.6f, 0.58f, 0.58f}, Rgb{0.16f, 0.17f, 0.2f}, k);
            // The sun's path widens with depth: a width of 12 pixels at the horizon (k = 0) and 62
            // at the bottom edge (k = 1).
            const float path = std::exp(-std::pow((float(x) - 196) / (12 + 50 * k), 2.0f));
            col = col + Rgb{0.5f, 0.45f, 0.35f} * (path * fbm(float(x) / 3, float(y) * 1.3f, 92, 2) * (1 - k * 0.6f));
            c.at(x, y) = col;
        }
    // The pier, from the lower left into the fog, and the figure at its end.
    const Rgb ink{0.07f, 0.07f, 0.09f};
    for (int y = 150; y < 240; ++y) {
        // t runs from 0 at row 150 to 1 at row 240, so the deck narrows to 22 pixels at its far
        // end and grows more opaque towards the viewer.
        const float t = float(y - 150) / 90;
        const float xl = 150 - 150 * t, xr = 172 - 30 * t;
        for (int x = int(xl); x <= int(xr); ++x) c.blend(x, y, ink, 0.55f + 0.45f * t);
    }
    for (int k = 0; k < 9; ++k) {   // posts
        // Squaring k spaces the nine posts like perspective: k = 4 gives t = 0.25, a post at
        // (112.5, 172.5), 11.5 pixels tall and 1.1 wide, on the deck's left edge.
        const float t = float(k * k) / 64.0f, x = 150 - 150 * t, y = 150 + 90 * t;
        line(c, x, y, x, y + 4 + 30 * t, ink, 0.6f + 2.0f * t);
    }
    line(c, 163, 150, 163, 134, ink, 1.4f);           // the figure: body and legs
    line(c, 163, 134, 163, 128, ink, 1.7f);
    // The head is a glow with a negative colour, which, if glow adds its colour, takes light away
    // and leaves a dark round spot atop the neck.
    glow(c, 163, 125, 3.2f, Rgb{-0.7f, -0.65f, -0.6f});
    line(c, 161.5f, 150, 162.5f, 139, ink, 0.8f);
    line(c, 164.5f, 150, 163.5f, 139, ink, 0.8f);
    // Birds.
    for (int b = 0; b < 4; ++b) {
        // Four birds at x = 90, 107, 124 and 141, each a shallow V of two strokes, their heights
        // varied by a sine.
        const float bx = 90 + float(b) * 17, by = 60 + 7 * std::sin(float(b) * 2.0f);
        line(c, bx - 4, by - 1.5f, bx, by, ink, 0.6f);
        line(c, bx, by, bx + 4, by - 2, ink, 0.6f);
    }
    vignette(c, 0.35f);
    grain(c, 0.015f, 93);
    return c;
}

Canvas deadHeads() {
    enum { kGround, kShell, kEye };
    Canvas c(320, 240);
    View v;
    v.eye = {0.3f, 0.9f, -1.2f};
    v.target = {0.2f, 0.7f, 6};
    v.fov = 55;
    v.sunDir = normalize(V3{-0.4f, 0.22f, 1});
    v.sun = {0.8f, 1.0f, 0.85f};
    v.ambient = {0.14f, 0.2f, 0.18f};
    v.lights = {{{0.6f, 1.4f, 0.2f}, {0.3f, 0.6f, 0.45f}, 3}};
    v.fog = {0.1f, 0.18f, 0.15f};
    v.fogDensity = 0.06f;
    v.maxDist = 40;
    v.sky = [](V3 d) {
        Rgb c = mix(Rgb{0.08f, 0.15f, 0.12f}, Rgb{0.01f, 0.03f, 0.03f}, std::clamp(d.y * 2.5f, 0.0f, 1.0f));
        // This direction must stay equal to sunDir, or the drawn moon and its halo will part from
        // the light that shades the heads.
        const float k = dot(d, normalize(V3{-0.4f, 0.22f, 1}));
        // The moon's disc takes only directions within a very small angle of the light; the power
        // of 50 below adds a soft halo around it.
        if (k > 0.9996f) c = Rgb{0.7f, 1.0f, 0.8f};
        return c + Rgb{0.2f, 0.35f, 0.25f} * (0.5f * std::pow(std::fmax(0.0f, k), 50.0f));
    };
    v.materials = {
        {{0.1f, 0.12f, 0.1f}, {}, {}, 0.1f, 10, 0},
        {{0.55f, 0.58f, 0.56f}, {}, {}, 1.2f, 40, 0.35f},
        {{0.1f, 0.1f, 0.1f}, {0.3f, 1.0f, 0.6f}, {0.1f, 0.4f, 0.25f}, 0, 1, 0},
    };
    const SceneFn scene = [](V3 p) {
        // The ground's noise only matters close to it; above, its lowest height bounds it.
        Sample s{p.y > 0.3f ? p.y - 0.12f : p.y - 0.12f * fbm(p.x * 0.6f, p.z * 0.6f, 94, 3), kGround};
        const float cell = 2.6f;
        // Space is cut into 2.6-unit cells; only the cell holding p is tested, and only cells with
        // cz at or above zero get heads.
        const int cx = int(std::floor(p.x / cell)), cz = int(std::floor(p.z / cell));
        if (cz >= 0) {
            const float lx = p.x - (float(cx) + 0.5f) * cell, lz = p.z - (float(cz) + 0.5f) * cell;
            const float h = hash01(cx, cz, 95);
            if (h > 0.3f) {
                // The hash sets each head's yaw and tilt, so no two neighbours face alike.
                const V3 q = rotZ(rotY(V3{lx, p.y + 0.1f, lz}, (h - 0.6f) * 2.0f), (h - 0.6f) * 0.9f);
                float head = sdEllipsoid(q - V3{0, 0.35f, 0}, V3{0.55f, 0.5f, 0.5f});
                // A slot is cut into the front of the shell.
                head = smax(head, -sdBox(q - V3{0, 0.42f, -0.5f}, V3{0.42f, 0.07f, 0.14f}), 0.03f);
                const float bx = cell * 0.5f - std::fabs(lx), bz = cell * 0.5f - std::fabs(lz);
                // Only this cell's head is tested, so the step is capped at the distance to the
                // nearest cell wall plus 0.2, letting a ray cross into the next cell without
                // skipping its head; the bound never drops below 0.2, so it cannot count as a hit.
                head = std::fmin(head, std::fmax(std::fmin(bx, bz), 0.0f) + 0.2f);
                if (head < s.d) s = {head, kShell};
                if (h > 0.5f) {
                    // The glowing slit lies inside the carved slot, narrower and thinner than it,
                    // so it shines from the recess.
                    const float eye = sdBox(q - V3{0, 0.42f, -0.44f}, V3{0.3f, 0.025f, 0.04f});
                    if (eye < s.d) s = {eye, kEye};
                }
            }
        }
        return s;
    };
    march(c, scene, v);
    bloom(c, 0.4f, 5, 0.7f);
    vignette(c, 0.5f);
    grain(c, 0.012f, 96);
    return c;
}

Canvas cyborg() {
    enum { kBack, kSkin, kMetal, kEye };
    Canvas c(320, 240);
    View v;
    v.eye = {0.2f, 0.15f, 3.4f};
    v.target = {0.55f, 0.2f, 0};
    v.fov = 46;
    v.sunDir = normalize(V3{-0.6f, 0.5f, 0.6f});
    v.sun = {0.9f, 0.8f, 0.75f};
    v.ambient = {0.05f, 0.07f, 0.06f};
    v.lights = {{{2.0f, 0.8f, -1.0f}, {0.3f, 1.0f, 0.5f}, 3}};
    v.sky = [](V3 d) { return Rgb{0.01f, 0.025f, 0.02f} * (1.5f + d.y); };
    v.maxDist = 10;
    v.materials = {
        {{0.1f, 0.1f, 0.1f}, {}, {}, 0, 1, 0},
        {{0.75f, 0.6f, 0.55f}, {}, {}, 0.3f, 16, 0},
        {{0.5f, 0.55f, 0.55f}, {}, {}, 1.3f, 60, 0.5f},
        {{0.1f, 0.1f, 0.1f}, {2.0f, 0.3f, 0.2f}, {1.2f, 0.15f, 0.1f}, 0, 1, 0},
    };
    v.surface = [](int mat, V3 p, V3, Rgb& albedo, Rgb& emit) {
        // Seams and ports are drawn only on the metal half.
        if (mat != kMetal) return;
        // Panel seams and small lit ports on the machine half.
        const float gy = std::fmod(std::fabs(p.y + 2) * 5.0f, 1.0f), gz = std::fmod(std::fabs(p.z + 2) * 4.0f, 1.0f);
        // The +2 offsets keep the arguments positive over the head, so the panel grid does not
        // mirror about y = 0 or z = 0.
        if (gy < 0.05f || gz < 0.04f) albedo = albedo * 0.25f;
        // A port lights only in the middle fifth of a panel row and only in panels whose hash
        // passes 0.93.
        if (hash01(int(std::floor(p.y * 5 + 20)), int(std::floor(p.z * 4 + 20)), 97) > 0.93f && gy > 0.4f && gy < 0.6f)
            emit = emit + Rgb{0.2f, 0.9f, 0.4f};
    };
    const SceneFn scene = [](V3 p) {
        const V3 h = rotY(p - V3{0.6f, 0.2f, 0}, 0.5f);
        float head = sdEllipsoid(h, V3{0.8f, 1.0f, 0.86f});
        head = smin(head, sdEllipsoid(h - V3{0, -0.55f, 0.3f}, V3{0.45f, 0.4f, 0.45f}), 0.3f);
        head = smin(head, sdCapsule(h, V3{0, 0.0f, 0.82f}, V3{0, -0.25f, 0.95f}, 0.08f), 0.12f);
        head = smin(head, sdCylinder(h - V3{0, -1.3f, -0.05f}, 0.35f, 0.5f), 0.2f);
        for (float sx : {-0.3f, 0.3f}) head = smax(head, -sdSphere(h - V3{sx, 0.15f, 0.82f}, 0.13f), 0.05f);
        // The half with h.x above 0.02 is metal, the rest skin.
        Sample s{head, h.x > 0.02f ? kMetal : kSkin};
        // The machine half sits a little proud of the face, a seam between.
        if (std::fabs(h.x) < 0.02f) s.d += 0.01f;
        const float eye = sdSphere(h - V3{0.3f, 0.15f, 0.74f}, 0.09f);
        // The socket on the metal side gets a red emissive eye; the one on the skin side keeps a
        // plain skin eyeball.
        if (eye < s.d) s = {eye, kEye};
        const float other = sdSphere(h - V3{-0.3f, 0.15f, 0.74f}, 0.085f);
        if (other < s.d) s = {other, kSkin};
        float wires = 1e9f;
        for (int i = 0; i < 4; ++i)
            wires = std::fmin(wires, sdCapsule(h, V3{0.3f + 0.1f * float(i), -0.8f, -0.2f}, V3{0.7f + 0.2f * float(i), -2.0f, -0.6f}, 0.04f));
        if (wires < s.d) s = {wires, kMetal};
        return s;
    };
    march(c, scene, v);
    bloom(c, 0.5f, 6, 0.7f);
    TypeStyle title;
    title.size = 30;
    title.weight = 0.11f;
    title.tracking = 0.45f;
    title.top = {0.85f, 1.0f, 0.9f};
    title.bottom = {0.3f, 0.9f, 0.5f};
    title.glow = {0.05f, 0.25f, 0.1f};
    title.glowRadius = 7;
    title.shadow = {0, 0, 0};
    title.shadowAlpha = 0.7f;
    title.shadowDx = 3;
    title.shadowDy = 3;
    title.shadowBlur = 3;
    title.align = 0;
    // The title is set after bloom, so its glow comes only from its own style, while vignette and
    // grain below still cover it.
    setText(c, "CYBORG", 18, 188, title);
    vignette(c, 0.4f);
    grain(c, 0.01f, 98);
    return c;
}

}  // namespace

void writeIntro4(Output& out) {
    save15(out, "datas\\suicide.gpk", pier());
    save15(out, "datas\\necro.gpk", deadHeads());
    save15(out, "datas\\cyborg.gpk", cyborg());
}

}  // namespace forge::pics
