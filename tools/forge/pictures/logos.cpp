// logos.cpp: the logo part's cards. The first comes from white and holds for
// some six seconds: the engine as a gyroscope of brass rings around a lit
// core, its name set below. Then the makers' name in solid letters on a
// mirror floor under a cold studio light, which turns pixel by pixel (in the
// order of the mask) into the title: VORN in tall dark-red letters at dusk.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {
namespace {

// Letters as solid shapes: the line set at cap height 1 in the xy plane
// (y up, the capitals from 0 to 1), extruded `depth` each way in z.
struct Letters {
    // Line pieces of the set word, moved by the constructor so the word is centred on x = 0 and
    // its capitals rise from y = 0 to y = 1.
    std::vector<Segment> segs;
    // half is half the stroke weight, so a point within half of a segment lies inside a stroke.
    // depth is the half-thickness in z. x0 and x1 are the word's left and right edges after
    // centring.
    float half, depth, x0, x1;
    Letters(const std::string& word, float weight, float depth_) : depth(depth_) {
        TypeStyle st;
        st.size = 1;
        st.weight = weight;
        st.tracking = 0.16f;
        st.align = 0;
        segs = textSegments(word, 0, 0, st);
        half = weight * 0.5f;
        const float w = measure(word, st);
        // Shifting every segment by -w/2 centres the word: a word 4 wide ends up running from -2
        // to 2.
        x0 = -w / 2;
        x1 = w / 2;
        for (Segment& s : segs) {
            s.x0 += x0; s.x1 += x0;
            // Flips the vertical so y rises: a point at 0 moves to 1 and a point at 1 moves to 0.
            s.y0 = 1 - s.y0; s.y1 = 1 - s.y1;
        }
    }
    // Signed distance from p to the extruded letters, negative inside, for use as a scene
    // distance.
    float operator()(V3 p) const {
        // Outside the block the letters fill, the block's distance will do.
        const float cx = (x0 + x1) * 0.5f, hx = (x1 - x0) * 0.5f + half;
        // The box encloses every stroke, padded by half in x and y (plus 0.15 in y) and by depth
        // in z. Since it holds all the letters, its distance never overshoots theirs, and beyond
        // 0.3 it replaces the costlier segment search.
        const float box = sdBox(p - V3{cx, 0.5f, 0}, V3{hx, 0.5f + half + 0.15f, depth});
        if (box > 0.3f) return box;
        const float d2 = segmentsDistance(segs, p.x, p.y) - half;
        const float dz = std::fabs(p.z) - depth;
        const float a = std::fmax(d2, 0.0f), b = std::fmax(dz, 0.0f);
        // Extrudes the 2D stroke distance along z. Inside both, the larger negative value wins.
        // Outside, the positive parts combine as a length: d2 = 0.3 and dz = 0.4 give 0 +
        // sqrt(0.09 + 0.16) = 0.5.
        return std::fmin(std::fmax(d2, dz), 0.0f) + std::sqrt(a * a + b * b);
    }
};

Canvas gyroscope() {
    // The enum order must match v.materials below, because each Sample carries its material as an
    // index into that list.
    enum { kFloor, kBrass, kCore };
    Canvas c(320, 240);
    View v;
    v.eye = {0, 1.9f, -7.2f};
    v.target = {0, 1.05f, 0};
    v.fov = 40;
    v.sunDir = normalize(V3{-0.5f, 0.9f, -0.3f});
    v.sun = {0.5f, 0.45f, 0.4f};
    v.ambient = {0.05f, 0.05f, 0.08f};
    // This point light sits at y 1.6, the same height as the core's centre q, so it shines from
    // inside the rings.
    v.lights = {{{0, 1.6f, 0}, {1.4f, 1.0f, 0.6f}, 2.2f}};
    v.sky = [](V3 d) { return Rgb{0.02f, 0.02f, 0.04f} * (1.0f + d.y); };
    v.materials = {
        {{0.05f, 0.05f, 0.06f}, {}, {}, 0.3f, 40, 0.5f},
        {{0.7f, 0.5f, 0.25f}, {}, {}, 1.2f, 50, 0.3f},
        {{0.2f, 0.2f, 0.2f}, {2.2f, 1.6f, 1.0f}, {1.0f, 0.6f, 0.25f}, 0, 1, 0},
    };
    const SceneFn scene = [](V3 p) {
        // The floor is the plane y = 0, and its distance is simply the height.
        Sample s{p.y + 0.0f, kFloor};
        const V3 q = p - V3{0, 1.6f, 0};
        float rings = sdTorus(rotX(q, 1.2f), 1.15f, 0.05f);
        rings = std::fmin(rings, sdTorus(rotZ(rotX(q, 0.3f), 0.9f), 0.9f, 0.045f));
        rings = std::fmin(rings, sdTorus(rotY(rotZ(q, -0.6f), 0.4f), 0.68f, 0.04f));
        // A post through the centre 1.05 below the core (centred at y 0.55, half-height 0.55)
        // reaches down to the floor and holds up the rings.
        rings = std::fmin(rings, sdCylinder(q - V3{0, -1.05f, 0}, 0.05f, 0.55f));
        // A flat base disc on the floor under the post.
        rings = std::fmin(rings, sdCylinder(p - V3{0, 0.04f, 0}, 0.55f, 0.04f));
        if (rings < s.d) s = {rings, kBrass};
        const float core = sdSphere(q, 0.26f);
        if (core < s.d) s = {core, kCore};
        return s;
    };
    // The scene is marched and bloomed before any text is set, so the letters stay sharp and only
    // get their own glow.
    march(c, scene, v);
    bloom(c, 0.5f, 8, 0.8f);
    TypeStyle st;
    st.size = 15;
    st.weight = 0.12f;
    st.tracking = 0.55f;
    st.top = {1.0f, 0.92f, 0.8f};
    st.bottom = {0.9f, 0.65f, 0.4f};
    st.glow = {0.12f, 0.07f, 0.03f};
    st.glowRadius = 4;
    // x 160 is half the 320-pixel width.
    setText(c, "THE PYX ENGINE", 160, 160, st);
    TypeStyle small = st;
    small.size = 11;
    small.tracking = 0.4f;
    small.top = small.bottom = {0.7f, 0.7f, 0.75f};
    small.glowRadius = 0;
    setText(c, "presents", 160, 182, small);
    vignette(c, 0.5f);
    return c;
}

Canvas pellucid() {
    enum { kFloor, kGlass, kPrism };
    Canvas c(320, 240);
    // Built once and captured by reference in the scene, so it must outlive the march call.
    const Letters letters("PELLUCID", 0.17f, 0.18f);
    View v;
    v.eye = {-1.8f, 1.7f, -9.6f};
    v.target = {0.0f, 0.75f, 0};
    v.fov = 40;
    v.sunDir = normalize(V3{0.4f, 0.8f, -0.5f});
    v.sun = {0.8f, 0.85f, 0.95f};
    v.ambient = {0.08f, 0.1f, 0.16f};
    v.shadowSoftness = 6;
    v.lights = {{{0, 3.2f, 1.0f}, {0.5f, 0.7f, 1.2f}, 3}};
    v.sky = [](V3 d) {
        // Maps the ray height so that d.y = -0.15 gives 0 and d.y = 0.35 gives 1 on the ramp.
        const float y = std::clamp(d.y * 2.0f + 0.3f, 0.0f, 1.0f);
        Rgb c = ramp({{0, {0.02f, 0.03f, 0.06f}}, {0.35f, {0.12f, 0.16f, 0.28f}}, {1, {0.01f, 0.02f, 0.05f}}}, y);
        // A narrow Gaussian band tilted with height. The clamp on d.y fades it to nothing at and
        // below the horizon.
        const float beam = std::exp(-std::pow((d.x + 0.3f * d.y) * 6.0f, 2.0f)) * std::clamp(d.y * 2.0f, 0.0f, 1.0f);
        return c + Rgb{0.25f, 0.35f, 0.5f} * beam;
    };
    v.materials = {
        {{0.03f, 0.035f, 0.05f}, {}, {}, 0.5f, 80, 0.8f},
        {{0.75f, 0.85f, 0.95f}, {}, {}, 1.0f, 70, 0.5f},
        {{0.3f, 0.3f, 0.4f}, {0.4f, 0.6f, 1.0f}, {0.4f, 0.6f, 1.2f}, 1.0f, 90, 0.6f},
    };
    const SceneFn scene = [&letters](V3 p) {
        Sample s{p.y + 0.0f, kFloor};
        const float l = letters(p - V3{0, 0.0f, 0});
        if (l < s.d) s = {l, kGlass};
        // An octahedron floating above, turning.
        const V3 q = vabs(rotY(rotX(p - V3{0.2f, 2.1f, 0.4f}, 0.5f), 0.7f));
        // For a point folded into the positive octant, x + y + z - 0.32 is scaled by 1/sqrt(3)
        // (0.57735). This turns the plane x + y + z = 0.32 into a true distance to an octahedron's
        // face.
        const float oct = (q.x + q.y + q.z - 0.32f) * 0.57735f;
        if (oct < s.d) s = {oct, kPrism};
        return s;
    };
    march(c, scene, v);
    bloom(c, 0.6f, 6, 0.6f);
    TypeStyle small;
    small.size = 9;
    small.weight = 0.12f;
    small.tracking = 0.7f;
    small.top = small.bottom = {0.6f, 0.7f, 0.85f};
    setText(c, "a group of four", 160, 206, small);
    vignette(c, 0.45f);
    grain(c, 0.008f, 31);
    return c;
}

Canvas vorn() {
    enum { kGround, kStone, kSun };
    Canvas c(320, 240);
    const Letters letters("VORN", 0.2f, 0.25f);
    View v;
    v.eye = {0.9f, 0.3f, -5.6f};
    v.target = {0.0f, 0.85f, 0};
    v.fov = 48;
    v.sunDir = normalize(V3{-0.2f, 0.12f, 1});
    v.sun = {1.0f, 0.5f, 0.25f};
    v.ambient = {0.12f, 0.05f, 0.09f};
    v.lights = {{{1.5f, 0.6f, -1.5f}, {0.6f, 0.2f, 0.15f}, 3}};
    v.sky = [](V3 d) {
        const float y = std::clamp(d.y, -0.1f, 1.0f);
        Rgb c = ramp({{-0.1f, {0.5f, 0.15f, 0.1f}}, {0.02f, {0.9f, 0.35f, 0.15f}}, {0.15f, {0.4f, 0.08f, 0.15f}},
                      {0.5f, {0.08f, 0.02f, 0.08f}}, {1, {0.02f, 0.01f, 0.03f}}},
                     y);
        const float k = std::fmax(0.0f, dot(d, normalize(V3{-0.2f, 0.12f, 1})));
        // Raising k to the 40th power keeps the glow tight around the sun's direction.
        return c + Rgb{1.0f, 0.55f, 0.25f} * (0.6f * std::pow(k, 40.0f));
    };
    v.fog = {0.5f, 0.15f, 0.12f};
    v.fogDensity = 0.025f;
    v.maxDist = 60;
    v.materials = {
        {{0.08f, 0.05f, 0.05f}, {}, {}, 0.6f, 30, 0.45f},
        {{0.45f, 0.2f, 0.16f}, {}, {}, 0.8f, 36, 0.3f},
        {{0.2f, 0.2f, 0.2f}, {}, {}, 0, 1, 0},
    };
    v.surface = [](int mat, V3 p, V3, Rgb& albedo, Rgb&) {
        // Only the ground's colour is varied by noise. Its shape comes from the scene function.
        if (mat == kGround) albedo = albedo * (0.6f + 0.8f * fbm(p.x * 3, p.z * 3, 61, 3));
    };
    const SceneFn scene = [&letters](V3 p) {
        // The noise ripple is evaluated only at or below y 0.1. Higher up, the plain height is
        // used, which saves the fbm call away from the ground.
        Sample s{p.y > 0.1f ? p.y : p.y + 0.02f * fbm(p.x * 2, p.z * 2, 62, 2), kGround};
        const float l = letters(p);
        if (l < s.d) s = {l, kStone};
        return s;
    };
    march(c, scene, v);
    // Dust in the low light.
    Rng r(63);
    // A fixed seed makes the 70 dust motes land in the same place on every run. They are added
    // before bloom, so they bloom too.
    for (int i = 0; i < 70; ++i) glow(c, r.range(0, 320), r.range(60, 200), r.range(1, 2.5f), Rgb{0.4f, 0.2f, 0.1f} * r.uniform());
    bloom(c, 0.55f, 7, 0.6f);
    TypeStyle small;
    small.size = 9;
    small.weight = 0.12f;
    small.tracking = 0.7f;
    small.top = small.bottom = {1.0f, 0.75f, 0.6f};
    small.glow = {0.15f, 0.05f, 0.02f};
    small.glowRadius = 3;
    setText(c, "a machine dream", 160, 214, small);
    vignette(c, 0.5f);
    grain(c, 0.01f, 64);
    return c;
}

}  // namespace

void writeLogos(Output& out) {
    save15(out, "datas\\logoc4.gpk", gyroscope());
    save15(out, "datas\\lucid2.gpk", pellucid());
    save15(out, "datas\\vorn6.gpk", vorn());
    {
        // The order of the cross-fade, bright first: a front of light moving
        // from the lower left to the upper right, torn by noise.
        const pic::Palette grey = rampPalette({{0, {0, 0, 0}}, {1, {1, 1, 1}}});
        Canvas view(320, 240);
        // The lambda returns the mask value for each pixel and also paints it into view, which
        // gives a preview of the same ramp.
        const std::vector<uint8_t> mask = ditherRamp(320, 240, [&view](int x, int y) {
            // along runs from about 0 at the lower left (x 0, y near 240) to about 1 at the upper
            // right.
            const float along = (float(x) / 320.0f * 0.7f + (1 - float(y) / 240.0f) * 0.3f);
            // At along = 0 this gives 1.15, clamped to 1 and turned first. At along = 1 it gives
            // -0.05, clamped to 0 and turned last. The fbm term shifts the front unevenly.
            const float v = std::clamp(1.15f - along * 1.2f + 0.45f * (fbm(float(x) / 30, float(y) / 30, 65, 4) - 0.5f), 0.0f, 1.0f);
            view.at(x, y) = Rgb{v, v, v};
            return v;
        });
        // The mask is stored with the grey palette, so each index shows as a grey level.
        pic::saveGpk8(out.path("datas\\logomask.gpk"), grey, mask);
        preview(out, "logomask", view);
    }
}

}  // namespace forge::pics
