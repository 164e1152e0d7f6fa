// eye.cpp: the eye part's scene: one great eye filling the frame. A veined
// eyeball with a radial iris and a deep pupil looks about in quick darts;
// its lids blink; a wet cornea carries the room's reflections; a glint
// twinkles on it. Skin with a heavy brow surrounds it. The camera drifts
// before it and pushes in twice.
#include "tools/forge/kit/scene.h"
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

using namespace kit;
using paint::hex;
using paint::Surface;
using paint::Texel;

void writeEyeScene(Output& out) {
    const int frames = 1440;
    Set set({"scenes\\oeil\\", "SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "", frames}, "oeil");
    set.cardCompact = true;
    set.bounds = {{-400, -900, -300}, {400, -250, 300}};
    const float R = 100;
    paint::Lighting& L = set.lighting;
    L.lights.push_back({{-260, -420, 300}, hex(0xffe0c0), 1.7f, 650});
    L.lights.push_back({{320, -300, -120}, hex(0xff4030), 0.9f, 500});
    L.sky = hex(0x301818);
    L.ground = hex(0x180606);
    L.eye = {0, -600, 40};

    set.material("eyeball", PERSPECTIVE, "ball");
    set.material("lids", PERSPECTIVE, "lids");
    set.material("skin", PERSPECTIVE, "skin");
    set.material("cornea", ADD_ENV, "corn");
    set.material("lashes", PERSPECTIVE, "lash");

    // Where the eye looks: holds with quick darts between them.
    const float looks[][2] = {{0, 0}, {-0.35f, 0.1f}, {0.3f, -0.05f}, {0.05f, 0.25f}, {-0.2f, -0.2f}, {0.4f, 0.15f}, {0, 0}, {-0.4f, 0.05f},
                              {0.15f, -0.25f}, {0, 0}, {0.25f, 0.2f}, {-0.1f, 0}};
    const int nLooks = int(std::size(looks));
    const auto gaze = [=](int f) {
        const int hold = 120;
        const int k = (f / hold) % nLooks, k1 = (k + 1) % nLooks;
        const float t = paint::smoothstep(float(hold - 10), float(hold), float(f % hold));
        return std::array<float, 2>{looks[k][0] + (looks[k1][0] - looks[k][0]) * t, looks[k][1] + (looks[k1][1] - looks[k][1]) * t};
    };
    const PoseFn eyePose = [=](int f) {
        const auto g = gaze(f);
        return Pose{{0, 0, 0}, rotZ(g[0]) * rotX(g[1])};
    };

    // The eyeball: turned about its own front-to-back axis so the iris lies
    // round the pole of its UVs and gets the texture's full width.
    {
        std::vector<Vec2> prof;
        // Only the front of the ball: the rest never leaves the socket.
        for (int k = 0; k <= 14; ++k) {
            const float a = kPi * (0.55f + 0.45f * float(k) / 14);
            prof.push_back({k == 14 ? 0.0f : R * std::sin(a), -R * std::cos(a)});
        }
        prof.insert(prof.begin(), Vec2{0, prof.front().y});
        Mesh ball = lathe(prof, 32);
        ball.rotate(rotX(kPi / 2));   // +z, the profile's top, becomes -y: the front
        ball.fitUv({0, 0, 1, 0.86f});
        set.object("eyeball", ball, "eyeball", eyePose).bake([&](const Texel& t) {
            Surface s;
            const Vec d = normalize(t.p);
            const float off = std::acos(std::clamp(-d.y, -1.0f, 1.0f));   // angle from the front
            const float around = std::atan2(d.z, d.x);
            // Sclera: warm white, veins creeping in from the sides.
            const float vein = paint::ridged2(around * 3, off * 6, 4, 5);
            s.albedo = mix(hex(0xf0e4dc), hex(0xd8b0a8), paint::smoothstep(0.5f, 1.6f, off));
            s.albedo = mix(s.albedo, hex(0xa01818), paint::smoothstep(0.75f, 0.95f, vein) * paint::smoothstep(0.7f, 1.5f, off));
            s.gloss = 0.6f;
            const float iris = 0.48f, pupil = 0.19f;
            if (off < iris) {
                const float r = off / iris;
                const float fib = paint::fbm2(around * 14, r * 3, 4, 7);
                s.albedo = mix(hex(0x1c4a30), hex(0x7ab050), fib);
                s.albedo = mix(s.albedo, hex(0xd0a040), paint::smoothstep(0.45f, 0.2f, r) * 0.7f);   // a golden ring round the pupil
                s.albedo = s.albedo * (0.55f + 0.45f * paint::smoothstep(1.0f, 0.85f, r));            // the dark limbal ring
                s.gloss = 0.3f;
            }
            if (off < pupil) {
                s.albedo = hex(0x040204);
                s.gloss = 0.9f;
            }
            return s;
        });
        // The socket's lining, seen past the ball's edge: moist flesh round
        // the back of the ball, between it and the skin.
        Mesh lining = surface(24, 4, [&](float u, float v) {
            const float a = u * 2 * kPi, th = 0.95f + 1.5f * v, rr = R * 1.16f;
            return Vec{rr * std::sin(th) * std::cos(a), -rr * std::cos(th), rr * std::sin(th) * std::sin(a)};
        });
        if (dot(lining.nrm[0], lining.pos[0]) > 0) lining.flip();   // it is seen from inside
        lining.fitUv({0, 0.88f, 1, 1});
        set.object("socket", lining, "eyeball").bake([&](const Texel& t) {
            Surface s;
            const float n = paint::fbm2(t.u * 12, t.v * 3, 4, 9);
            s.albedo = mix(hex(0x501418), hex(0x9a3c38), n) * (0.5f + 0.5f * paint::smoothstep(-20, -70, t.p.y));
            s.gloss = 0.4f;
            return s;
        });
        Mesh cornea = lathe({{R * 0.56f, R * 0.8f}, {R * 0.46f, R * 0.9f}, {R * 0.28f, R * 1.02f}, {0, R * 1.06f}}, 20);
        cornea.rotate(rotX(kPi / 2));
        set.object("cornea", cornea, "cornea", eyePose);
        forge::Canvas& env = set.texture("corn").canvas;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const float nx = (float(x) - 127.5f) / 127.5f, ny = (float(y) - 127.5f) / 127.5f;
                // A bright window up and left, the room's red glow below.
                const float win = paint::smoothstep(0.2f, 0.1f, std::fabs(nx + 0.35f)) * paint::smoothstep(0.25f, 0.1f, std::fabs(ny + 0.4f));
                const float bars = std::fabs(nx + 0.35f) < 0.015f || std::fabs(ny + 0.4f) < 0.015f ? 0.2f : 1.0f;
                env.at(x, y) = paint::clamp01(hex(0xfff4e0) * (win * bars * 0.9f) + hex(0x401010) * (0.3f + 0.4f * paint::smoothstep(0.0f, 1.0f, ny)));
            }
    }
    // The lids: shells round the ball that close over it at each blink. Their
    // margins curve towards each other and meet at the corners, so the eye
    // opens as an almond; they are skin, with a crease, a lash line and a
    // wet rim.
    const std::vector<int> blinks = {180, 470, 700, 760, 1020, 1290};
    const auto open = [](float a) {   // 1 in the middle of the eye, 0 at and beyond its corners
        return std::pow(std::cos(std::clamp(a / 0.95f, -1.0f, 1.0f) * kPi / 2), 0.8f);
    };
    const auto upperMargin = [&](float a) { return 0.36f * open(a) - 0.03f; };
    const auto lowerMargin = [&](float a) { return -0.42f * open(a) + 0.03f; };
    const auto shell = [&](float r, const std::function<float(float)>& margin, float far, float az) {
        return surface(26, 8, [=](float u, float v) {
            const float a = (u - 0.5f) * 2 * az, e = margin(a) + (far - margin(a)) * v;
            return Vec{r * std::cos(e) * std::sin(a), -r * std::cos(e) * std::cos(a), r * std::sin(e)};
        });
    };
    const auto lidSkin = [](const Texel& t, float v, uint32_t seed) {
        Surface s;
        const float n = paint::fbm2(t.p.x / 30, t.p.z / 30, 4, seed);
        s.albedo = mix(hex(0x94543e), hex(0xd09078), n);
        s.albedo = s.albedo * (1 - 0.25f * std::exp(-std::pow((v - 0.45f) / 0.08f, 2.0f)));   // the crease
        s.gloss = 0.15f;
        s.cavity = 0.85f + 0.15f * n;
        return s;
    };
    {
        Mesh upper = shell(R * 1.13f, upperMargin, 1.0f, 1.5f);
        upper.fitUv({0, 0, 1, 0.5f});
        Mesh lower = shell(R * 1.11f, lowerMargin, -1.0f, 1.5f);
        lower.flip();   // its v runs downwards: turn it to face out
        lower.fitUv({0, 0.5f, 1, 1});
        const PoseFn up = blink({0, 0, 0}, {1, 0, 0}, 0.0f, 0.78f, blinks, 7);
        const PoseFn down = blink({0, 0, 0}, {1, 0, 0}, 0.0f, -0.22f, blinks, 7);
        set.object("upperlid", upper, "lids", up).bake([&](const Texel& t) {
            const float v = t.v * 2;
            Surface s = lidSkin(t, v, 21);
            s.albedo = mix(s.albedo, hex(0x301008), paint::smoothstep(0.07f, 0.0f, v));   // the lash line
            return s;
        });
        set.object("lowerlid", lower, "lids", down).bake([&](const Texel& t) {
            const float v = t.v * 2 - 1;
            Surface s = lidSkin(t, v + 0.2f, 23);
            s.albedo = mix(s.albedo, hex(0xc05050), paint::smoothstep(0.08f, 0.0f, v));   // the wet rim
            s.gloss = mix(Rgb{0.15f, 0, 0}, Rgb{0.6f, 0, 0}, paint::smoothstep(0.08f, 0.0f, v)).r;
            return s;
        });
        // Lashes: a fringe of thin blades along the upper lid's edge.
        Mesh lashes;
        for (int k = 0; k < 26; ++k) {
            const float a = (float(k) / 25 - 0.5f) * 2 * 0.75f, e = upperMargin(a) + 0.02f;
            const Vec base{R * 1.13f * std::cos(e) * std::sin(a), -R * 1.13f * std::cos(e) * std::cos(a), R * 1.13f * std::sin(e)};
            const Vec outw = normalize(base) * (14 + 8 * open(a)) + Vec{0, 0, -5};
            const Vec side = normalize(cross(outw, {0, 0, 1})) * 2.5f;
            Mesh q;
            q.pos = {base - side, base + side, base + outw + Vec{0, 0, -4}};
            q.uv = {{float(k) / 26, 1}, {float(k + 1) / 26, 1}, {(float(k) + 0.5f) / 26, 0}};
            q.tri = {{0, 2, 1}};
            q.smoothNormals();
            if (dot(q.nrm[0], {0, -1, 0}) < 0) q.tri = {{0, 1, 2}};
            q.smoothNormals();
            lashes.add(q);
        }
        set.object("lashes", lashes, "lashes", up).bake([&](const Texel& t) {
            Surface s;
            s.albedo = mix(hex(0x0a0404), hex(0x301810), t.v);
            return s;
        });
    }
    // The skin round the eye: a brow above, a cheek below, the bridge of the
    // nose to one side. Near the eye it wraps the ball at a distance (the
    // socket), outside the lids, so the ball never pokes through it: with no
    // depth buffer, surfaces that cut through each other show a saw-tooth.
    {
        const float socket = R * 1.2f;   // the ball R, the lids 1.11R-1.13R, the skin beyond
        Mesh skin = surface(40, 14, [&](float u, float v) {
            const float a = -u * 2 * kPi, r = 74 + 900 * v * v;
            const float x = r * std::cos(a), z = r * std::sin(a);
            float y = -46 - 60 * paint::smoothstep(74, 150, r) - 20 * paint::smoothstep(150, 300, r);
            y = std::min(y, -std::sqrt(std::max(0.0f, socket * socket - r * r)));
            y -= 90 * std::exp(-std::pow((z - 165) / 70, 2.0f)) * paint::smoothstep(500, 200, std::fabs(x));   // brow
            y -= 55 * std::exp(-std::pow((z + 200) / 100, 2.0f));                                                // cheek
            y -= 90 * paint::smoothstep(150, 330, x) * paint::smoothstep(300, 0, std::fabs(z));                   // nose bridge
            y += 40 * paint::smoothstep(300, 900, r);
            return Vec{x, y, z};
        });
        set.object("skin", skin, "skin").bake([&](const Texel& t) {
            Surface s;
            const float n = paint::fbm2(t.p.x / 40, t.p.z / 40, 5, 31);
            const paint::Cell c = paint::cellular(t.p.x / 6, t.p.z / 6, 33);
            s.albedo = mix(hex(0x8a4c3a), hex(0xd09078), n) * (0.9f + 0.1f * paint::smoothstep(0.0f, 0.3f, c.f1));
            // Brow hair: short strokes above the eye.
            const float brow = std::exp(-std::pow((t.p.z - 175) / 28, 2.0f)) * paint::smoothstep(260, 120, std::fabs(t.p.x + 20));
            const float hair = paint::fbm2(t.p.x / 3 + t.p.z / 10, t.p.z / 30, 3, 35);
            s.albedo = mix(s.albedo, hex(0x1a0c08), paint::smoothstep(0.3f, 0.8f, brow * (0.4f + hair)));
            // Darker, redder round the eye.
            const float r = std::hypot(t.p.x, t.p.z);
            s.albedo = mix(s.albedo, hex(0x602828), paint::smoothstep(200, 95, r) * 0.6f);
            s.cavity = 0.8f + 0.2f * n;
            s.gloss = 0.12f;
            return s;
        });
    }
    // The glint: a light hanging before the cornea, twinkling.
    set.halo("glnt") = paint::haloPicture(hex(0xffffff), hex(0xffd0c0), 4, 41);
    set.halo("gln2") = paint::haloPicture(hex(0xfff0e0), hex(0xff8060), 6, 43);
    set.flare("glint", {-28, -122, 34}, {46, 1, 1, {0, 1, 0, 0, 1}, 6, true});

    // The camera: before the eye, drifting, pushing in twice.
    set.camera.add(0, 420, establish({0, 0, 10}, {-140, -700, 110}, {-40, -470, 40}, 44));
    set.camera.add(420, 760, dolly({-40, -470, 40}, {50, -330, 10}, {0, 0, 10}, {0, 0, 0}, 40));
    set.camera.add(760, 1100, orbit({0, 0, 0}, 420, 20, 0.35f, -0.4f, 42, 470, -40));
    set.camera.add(1100, frames, dolly({-170, -480, -40}, {0, -300, 20}, {0, 0, -10}, {0, 0, 0}, 44));
    set.write(out);
}

}  // namespace forge
