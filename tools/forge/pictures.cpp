// pictures.cpp: the show's pictures, painted procedurally.
#include "formats/picture_writer.h"
#include "tools/forge/dataset.h"
#include "tools/forge/paint.h"
#include "tools/forge/texts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace forge {
namespace {

constexpr float kPi = 3.14159265f;

// Writes the picture as 15-bit colour at out.path(name). When a preview folder is set, it also
// writes a PNG named by the part after the last backslash, cut at the first dot:
// "datas\\pic001.gpk" becomes "pic001". A name with no backslash makes find_last_of return npos,
// and npos + 1 wraps to 0, so the whole name is kept. The folder is created first so the PNG write
// has somewhere to go.
void save15(Output& out, const std::string& name, const Canvas& c) {
    pic::saveGpk15(out.path(name), toRgb555(c));
    if (!out.preview.empty()) {
        std::string base = name.substr(name.find_last_of('\\') + 1);
        base = base.substr(0, base.find('.'));
        std::filesystem::create_directories(out.preview);
        savePng(c, out.preview + "/" + base + ".png");
    }
}

// Darkens pixels by their distance from the centre. The centre keeps k = 1, the middle of an edge
// (dx = 1, dy = 0) gets 1 - strength * 0.5, and a corner (dx = dy = -1) reaches the min() cap,
// giving 1 - strength. With 0.7 that is 0.65 and 0.3.
void vignette(Canvas& c, float strength) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float dx = (float(x) / float(c.w) - 0.5f) * 2, dy = (float(y) / float(c.h) - 0.5f) * 2;
            const float k = 1 - strength * std::min(1.0f, (dx * dx + dy * dy) * 0.5f);
            c.at(x, y) = c.at(x, y) * k;
        }
}

// A nebula of two colours with bright wisps of a third, plus stars.
Canvas nebula(int w, int h, uint32_t seed, Rgb a, Rgb b, Rgb wisp, float scale, int stars) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // n picks the mix between a and b through n * 1.6 - 0.3, clamped to 0..1. Below n =
            // 0.1875 the pixel is pure a, above 0.8125 it is pure b, and n = 0.5 gives an even
            // mix.
            const float n = fbm(float(x) / scale, float(y) / scale, seed, 5);
            const float m = fbm(float(x) / scale * 1.7f + 3, float(y) / scale * 1.7f, seed + 9, 4);
            // Wisps appear only where the second, finer noise m passes 0.45. Squaring the excess
            // sharpens their edges: m = 0.75 gives (0.3 * 1.8)^2, about 0.29 of the wisp colour.
            const float wv = std::pow(std::max(0.0f, m - 0.45f) * 1.8f, 2.0f);
            c.at(x, y) = mix(a, b, std::clamp(n * 1.6f - 0.3f, 0.0f, 1.0f)) + wisp * wv;
        }
    // Star positions come from their own generator, seeded from the picture seed, so the same seed
    // gives the same sky. With stars = 0 no stars are drawn.
    uint32_t s = seed * 77u + 1;
    for (int i = 0; i < stars; ++i) {
        // A linear congruential step. Its top 24 bits divided by 2^24 give a value in [0, 1), here
        // scaled to the width. Each star draws three values in turn: x, y, then size.
        s = s * 1664525u + 1013904223u; const float x = float(s >> 8) / 16777216.0f * float(w);
        s = s * 1664525u + 1013904223u; const float y = float(s >> 8) / 16777216.0f * float(h);
        s = s * 1664525u + 1013904223u; const float k = float(s >> 8) / 16777216.0f;
        // Squaring k makes most stars small. The radius runs from 1.5 to 4 px and the brightness
        // from 0.3 to 1 of a pale blue.
        glow(c, x, y, 1.5f + 2.5f * k * k, Rgb{0.7f, 0.75f, 0.9f} * (0.3f + 0.7f * k));
    }
    return c;
}

// Lines of text centred on a canvas, starting at `top`, `step` pixels apart.
// Upper-case lines are set larger and brighter than lower-case ones.
void textLines(Canvas& c, const std::vector<std::string>& lines, float top, float step, Rgb strong, Rgb soft) {
    float y = top;
    for (const std::string& l : lines) {
        // A line counts as capitals when it is non-empty and has no ASCII lower-case letter, so a
        // line of digits or punctuation is also set large. An empty line is drawn as soft text,
        // but y still advances, which leaves a blank gap.
        const bool caps = !l.empty() && std::none_of(l.begin(), l.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
        if (caps) text(c, l, float(c.w) / 2, y - 2, 2.0f, strong, 3.0f, 1);
        else text(c, l, float(c.w) / 2, y, 1.6f, soft, 0.0f, 1);
        y += step;
    }
}

// Chrome letters: a vertical gradient through the glyphs with a glow behind.
void bigTitle(Canvas& c, const std::string& word, float cx, float y, float scale, Rgb top, Rgb bottom, Rgb halo) {
    // The word is first rendered in white on its own canvas so that its red channel can serve as
    // coverage for each pixel.
    Canvas ink(c.w, c.h);
    text(ink, word, cx, y, scale, Rgb{1, 1, 1}, 0, 1);
    for (int py = 0; py < c.h; ++py)
        for (int px = 0; px < c.w; ++px) {
            const float a = ink.at(px, py).r;
            if (a <= 0) continue;
            // t runs from 0 at y down to 1 at y + 7 * scale, clamped above and below. For scale
            // 6.5 and y 82, t = 0.5 falls at py 104.75, and the band |t - 0.5| < 0.04 covers about
            // ±1.8 px, giving a bright stripe three or four rows thick.
            const float t = std::clamp((float(py) - y) / (7 * scale), 0.0f, 1.0f);
            Rgb col = mix(top, bottom, t);
            if (std::fabs(t - 0.5f) < 0.04f) col = col + Rgb{0.5f, 0.5f, 0.5f};   // the chrome horizon line
            c.blend(px, py, col, a);
        }
    // Halo glows are sampled on every second pixel in each direction, a quarter of the ink pixels.
    // Each one carries a very small amount of the halo colour because there are many of them.
    for (int py = 0; py < c.h; py += 2)
        for (int px = 0; px < c.w; px += 2)
            if (ink.at(px, py).r > 0.5f) glow(c, float(px), float(py), scale * 2.2f, halo * 0.018f);
}

Canvas blackWith(int w, int h) { return Canvas(w, h, Rgb{0, 0, 0}); }

// Rings of polygons turning: frame f of 5, for the credit strips.
Canvas stripFrame(int f, int sides, Rgb color) {
    Canvas c(200, 200);
    // One full cycle of five frames turns a ring by one side's angle, 2π / sides, and that looks
    // the same as no turn, so frame 5 would match frame 0 and the strip loops. For a triangle,
    // frame 1 turns 2π / 15, which is 24°.
    const float turn = float(f) / 5.0f * 2 * kPi / float(sides);
    for (int ring = 0; ring < 4; ++ring) {
        // The rings have radii 22, 42, 62 and 82 around (100, 90). Odd rings turn the other way,
        // every ring starts 0.4 rad further round, and each ring is 20% closer to white than the
        // one inside it.
        const float r = 22.0f + 20.0f * float(ring);
        const float rot = turn * (ring % 2 ? -1.0f : 1.0f) + float(ring) * 0.4f;
        for (int k = 0; k < sides; ++k) {
            const float a0 = rot + 2 * kPi * float(k) / float(sides), a1 = rot + 2 * kPi * float(k + 1) / float(sides);
            line(c, 100 + r * std::cos(a0), 90 + r * std::sin(a0), 100 + r * std::cos(a1), 90 + r * std::sin(a1),
                 mix(color, Rgb{1, 1, 1}, 0.2f * float(ring)), 1.4f);
            glow(c, 100 + r * std::cos(a0), 90 + r * std::sin(a0), 6, color * 0.5f);
        }
    }
    glow(c, 100, 90, 18, color * 0.6f);
    return c;
}

// A stylised landscape: sky gradient, a sun or moon, layered mountain ridges.
Canvas landscape(int w, int h, uint32_t seed, Rgb skyTop, Rgb skyLow, Rgb sun, float sunX, float sunY, Rgb ridge) {
    // The sky is a vertical gradient, the sun is a wide faint glow plus a small full-strength one,
    // and four ridges are painted back to front over them.
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.at(x, y) = mix(skyTop, skyLow, float(y) / float(h));
    glow(c, sunX, sunY, 120, sun * 0.5f);
    glow(c, sunX, sunY, 26, sun);
    for (int layer = 0; layer < 4; ++layer) {
        // The ridge bases sit at 55%, 66%, 77% and 88% of the height. Each layer overwrites
        // everything below its crest, so nearer ridges hide farther ones. Their colour moves from
        // the darkened low sky toward `ridge`, by 1/4 at a time.
        const float base = float(h) * (0.55f + 0.11f * float(layer));
        const Rgb col = mix(skyLow * 0.6f, ridge, float(layer + 1) / 4.0f);
        for (int x = 0; x < w; ++x) {
            // The crest lies between 40 px below and 20 px above the base, depending on the noise,
            // which ranges from 0 to 1. Each column then darkens with depth, by up to 25% over the
            // full height. max() keeps a crest above the top edge from starting the fill loop at a
            // negative row.
            const float top = base - 60.0f * fbm(float(x) / 70.0f, float(layer) * 3.1f, seed + uint32_t(layer), 5) + 20;
            for (int y = std::max(0, int(top)); y < h; ++y) c.at(x, y) = col * (1.0f - 0.25f * float(y - int(top)) / float(h));
        }
    }
    return c;
}

// Circuit tracks on a dark board.
Canvas circuit(int w, int h, uint32_t seed, Rgb color) {
    // Draws seventy tracks. Each starts on the 8 px grid and takes six horizontal or vertical
    // steps of 8 to 48 px, always a multiple of 8, so every bend stays on the grid. A glow marks
    // where each track ends.
    Canvas c(w, h, Rgb{0.01f, 0.03f, 0.02f});
    uint32_t s = seed;
    auto rnd = [&]() { s = s * 1664525u + 1013904223u; return float(s >> 8) / 16777216.0f; };
    for (int t = 0; t < 70; ++t) {
        float x = std::floor(rnd() * float(w) / 8) * 8, y = std::floor(rnd() * float(h) / 8) * 8;
        for (int seg = 0; seg < 6; ++seg) {
            const int dir = int(rnd() * 4);
            const float len = 8.0f * float(1 + int(rnd() * 6));
            float nx = x, ny = y;
            if (dir == 0) nx += len; else if (dir == 1) nx -= len; else if (dir == 2) ny += len; else ny -= len;
            line(c, x, y, nx, ny, color * 0.7f, 1.0f);
            x = nx; y = ny;
        }
        glow(c, x, y, 5, color);
    }
    return c;
}

}  // namespace

void writePictures(Output& out) {
    const Rgb white{1, 1, 1}, cyan{0.4f, 0.9f, 1.0f}, amber{1.0f, 0.7f, 0.3f}, rose{1.0f, 0.4f, 0.6f};

    // ---- intro pictures
    save15(out, "datas\\pic001.gpk", nebula(320, 240, 11, {0.0f, 0.01f, 0.06f}, {0.08f, 0.12f, 0.35f}, {0.3f, 0.2f, 0.5f}, 90, 140));
    {
        Canvas c = nebula(320, 240, 12, {0.05f, 0.0f, 0.06f}, {0.35f, 0.08f, 0.25f}, {0.5f, 0.3f, 0.1f}, 70, 60);
        for (int i = 0; i < 14; ++i) {   // a perspective floor grid
            // The floor lines bunch toward the horizon at y 140 because of the square: i = 1 lies
            // 0.6 px below it, while i = 13 reaches y 240.
            const float y = 140 + 100 * std::pow(float(i) / 13.0f, 2.0f);
            line(c, 0, y, 319, y, Rgb{0.6f, 0.2f, 0.5f}, 0.8f);
        }
        // Each ray joins a point on the horizon, 6 px from its neighbour, to a point on the bottom
        // edge 60 px from its neighbour, so the rays spread like receding floor lines. The outer
        // ones end far past the sides.
        for (int i = -12; i <= 12; ++i) line(c, 160 + float(i) * 6, 140, 160 + float(i) * 60, 240, Rgb{0.6f, 0.2f, 0.5f}, 0.8f);
        save15(out, "datas\\introcss.gpk", c);
    }
    {
        Canvas c = nebula(320, 240, 13, {0.0f, 0.05f, 0.04f}, {0.05f, 0.3f, 0.25f}, {0.2f, 0.4f, 0.1f}, 50, 40);
        vignette(c, 0.7f);
        save15(out, "datas\\crame.gpk", c);
    }
    {
        Canvas c = blackWith(320, 240);
        text(c, "WE ARE THE ECHO", 160, 70, 3.4f, cyan, 5, 1);
        text(c, "OF A MACHINE", 160, 115, 3.4f, cyan, 5, 1);
        text(c, "THAT DREAMS", 160, 160, 3.4f, white, 6, 1);
        save15(out, "datas\\phrase1.gpk", c);
    }
    {
        // The story canvas is 2400 rows tall, with text starting at row 250, so the first 250 rows
        // stay black.
        Canvas c = blackWith(320, 2400);
        textLines(c, kIntroStory, 250, 22, white, Rgb{0.75f, 0.85f, 1.0f});
        save15(out, "datas\\introtxt.gpk", c);
    }
    {
        Canvas c = blackWith(160, 120);
        glow(c, 80, 60, 58, Rgb{0.15f, 0.3f, 0.6f});
        for (int k = 0; k < 3; ++k) {
            const float r = 30.0f + 8.0f * float(k);
            // Each of the three rings, of radius 30, 38 and 46, is drawn as 72 chords of 5°
            // (π/36).
            for (int a = 0; a < 72; ++a)
                line(c, 80 + r * std::cos(float(a) * kPi / 36), 60 + r * std::sin(float(a) * kPi / 36),
                     80 + r * std::cos(float(a + 1) * kPi / 36), 60 + r * std::sin(float(a + 1) * kPi / 36), cyan, 0.8f);
        }
        text(c, "PYX", 80, 46, 4.0f, white, 3, 1);
        save15(out, "datas\\css.gpk", c);
    }

    // ---- particle rings: a wide back picture and a wide front of streaks
    save15(out, "datas\\ptclback.gpk", nebula(640, 240, 21, {0.0f, 0.0f, 0.04f}, {0.12f, 0.03f, 0.22f}, {0.1f, 0.3f, 0.5f}, 80, 260));
    {
        Canvas c = blackWith(640, 240);
        uint32_t s = 99;
        // Sixty streaks, each running to the right and rising a quarter of its 20 to 109 px
        // length, with a glow at its upper end. The generator is seeded with a fixed 99.
        for (int i = 0; i < 60; ++i) {
            s = s * 1664525u + 1013904223u; const float x = float(s % 640);
            s = s * 1664525u + 1013904223u; const float y = float(s % 240);
            s = s * 1664525u + 1013904223u; const float len = 20.0f + float(s % 90);
            line(c, x, y, x + len, y - len * 0.25f, Rgb{0.4f, 0.3f, 0.6f}, 1.0f);
            glow(c, x + len, y - len * 0.25f, 6, Rgb{0.6f, 0.5f, 0.9f});
        }
        text(c, "PARTICLE", 470, 96, 3.0f, rose, 4, 1);
        save15(out, "datas\\im182.gpk", c);
    }

    // ---- logos
    {
        Canvas c = nebula(320, 240, 31, {0, 0, 0.02f}, {0.05f, 0.05f, 0.15f}, {0.1f, 0.1f, 0.2f}, 100, 50);
        text(c, "THE PYX ENGINE", 160, 60, 2.4f, Rgb{0.7f, 0.8f, 1.0f}, 3, 1);
        text(c, "presents", 160, 110, 2.0f, white, 2, 1);
        for (int x = 40; x < 280; ++x) c.blend(x, 140, cyan, 0.6f);
        save15(out, "datas\\logoc4.gpk", c);
    }
    {
        Canvas c(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) c.at(x, y) = mix(Rgb{0.02f, 0.0f, 0.05f}, Rgb{0.15f, 0.02f, 0.12f}, float(y) / 240);
        bigTitle(c, "PELLUCID", 160, 82, 6.5f, Rgb{1.0f, 0.9f, 0.95f}, Rgb{0.7f, 0.2f, 0.5f}, rose);
        text(c, "a group of four", 160, 150, 1.6f, Rgb{0.8f, 0.6f, 0.8f}, 0, 1);
        save15(out, "datas\\lucid2.gpk", c);
    }
    {
        Canvas c = landscape(320, 240, 41, {0.0f, 0.0f, 0.05f}, {0.35f, 0.1f, 0.3f}, amber, 160, 150, {0.03f, 0.0f, 0.06f});
        bigTitle(c, "VORN", 160, 40, 12.0f, Rgb{0.9f, 0.95f, 1.0f}, Rgb{0.3f, 0.45f, 0.9f}, cyan);
        save15(out, "datas\\vorn6.gpk", c);
    }
    {
        // The wipe order of the title cross-fade: bright turns first. A burst from the
        // centre broken up by noise.
        pic::Palette pal{};
        // A grey ramp palette, entry i = (i, i, i), so each mask byte reads as its own brightness.
        for (int i = 0; i < 256; ++i) pal[size_t(3 * i)] = pal[size_t(3 * i + 1)] = pal[size_t(3 * i + 2)] = uint8_t(i);
        std::vector<uint8_t> mask(320 * 240);
        Canvas view(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // The distance is scaled so that the corners, hypot(160, 120) = 200 px away, give
                // d = 1 and start at 0. The noise then moves v by up to ±0.175, which breaks up
                // the round front of the wipe.
                const float d = std::hypot(float(x) - 160, float(y) - 120) / 200.0f;
                const float v = std::clamp(1.0f - d + 0.35f * (fbm(float(x) / 24, float(y) / 24, 5, 4) - 0.5f), 0.0f, 1.0f);
                mask[size_t(y * 320 + x)] = uint8_t(v * 255);
                view.at(x, y) = Rgb{v, v, v};
            }
        pic::saveGpk8(out.path("datas\\logomask.gpk"), pal, mask);
        // The mask is 8-bit, so it skips save15. Its preview is written straight from the grey
        // view canvas.
        if (!out.preview.empty()) savePng(view, out.preview + "/logomask.png");
    }

    // ---- credits
    const Rgb creditColors[4] = {cyan, amber, rose, Rgb{0.6f, 1.0f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        Canvas c = blackWith(320, 200);
        // Every pixel is overwritten with a faint ramp of the credit colour, from 0 at the top to
        // 8% at the bottom.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) c.at(x, y) = creditColors[i] * (0.08f * float(y) / 200);
        text(c, kCredits[i].role, 160, 50, 2.2f, creditColors[i], 3, 1);
        bigTitle(c, kCredits[i].name, 160, 82, 5.0f, white, creditColors[i], creditColors[i]);
        text(c, kCredits[i].line, 160, 150, 1.4f, Rgb{0.8f, 0.8f, 0.8f}, 0, 1);
        save15(out, "datas\\cred" + std::to_string(i + 1) + ".gpk", c);
    }
    // Five frames each of the triangle rings (im16_01..05) and the square rings (im17_01..05).
    for (int f = 0; f < 5; ++f) {
        save15(out, "datas\\im16_0" + std::to_string(f + 1) + ".gpk", stripFrame(f, 3, cyan));
        save15(out, "datas\\im17_0" + std::to_string(f + 1) + ".gpk", stripFrame(f, 4, amber));
    }

    // ---- fan scene
    {
        Canvas c = blackWith(256, 256);
        for (int y = 71; y < 180; ++y)
            for (int x = 0; x < 256; ++x) {
                // The noise is stretched along x, x / 16 against y / 6, so the band between rows
                // 71 and 179 shows horizontal streaks.
                const float n = fbm(float(x) / 16, float(y) / 6, 51, 3);
                c.at(x, y) = Rgb{0.15f, 0.05f, 0.2f} * n;
            }
        text(c, "MENTAL", 128, 100, 6.0f, rose, 4, 1);
        save15(out, "datas\\mental.gpk", c);
    }
    {
        Canvas c = nebula(320, 240, 52, {0.05f, 0.0f, 0.0f}, {0.45f, 0.1f, 0.1f}, {0.6f, 0.4f, 0.2f}, 90, 0);
        // Eight faint glows of radius 100, 88 and so on down to 16, centred where the bright core
        // is drawn next.
        for (int r = 100; r > 10; r -= 12) glow(c, 160, 110, float(r), Rgb{0.08f, 0.02f, 0.03f});
        glow(c, 160, 110, 22, Rgb{0.9f, 0.8f, 0.7f});
        glow(c, 160, 110, 9, Rgb{-0.9f, -0.9f, -0.9f});
        text(c, "MADAME DREAMS OF ENGINES", 160, 210, 1.6f, white, 2, 1);
        save15(out, "datas\\madame.gpk", c);
    }

    // ---- rippled plane, heads, incubator, eye, serial
    {
        Canvas c = nebula(320, 240, 61, {0.0f, 0.02f, 0.05f}, {0.1f, 0.25f, 0.4f}, {0.5f, 0.5f, 0.6f}, 60, 30);
        text(c, "RIPPLE", 160, 96, 6.0f, white, 5, 1);
        save15(out, "datas\\lapin2.gpk", c);
    }
    {
        Canvas c = blackWith(320, 200);
        for (int i = 0; i < 12; ++i) line(c, 18, 61 + float(i) * 11, 246, 61 + float(i) * 11, Rgb{0.1f, 0.2f, 0.3f}, 0.7f);
        text(c, "OPTION", 132, 80, 5.0f, cyan, 4, 1);
        text(c, "wave on  - drift on", 132, 150, 1.5f, white, 0, 1);
        save15(out, "datas\\option.gpk", c);
    }
    {
        Canvas c = blackWith(320, 200);
        // Twenty-four rays, 15° apart. At 300 px long they run past every edge, since the farthest
        // corner is only about 189 px from the centre.
        for (int i = 0; i < 24; ++i) {
            const float a = float(i) / 24 * 2 * kPi;
            line(c, 160, 100, 160 + 300 * std::cos(a), 100 + 300 * std::sin(a), Rgb{0.15f, 0.08f, 0.25f}, 0.8f);
        }
        for (int r = 20; r < 200; r += 20) glow(c, 160, 100, float(r), Rgb{0.02f, 0.02f, 0.05f});
        save15(out, "datas\\design.gpk", c);
    }
    {
        Canvas c = blackWith(320, 400);
        // Each greeting gets its own 40 px band with an underline 36 px down. The 400 rows hold
        // ten bands, and the hue steps by a tenth per band.
        for (size_t i = 0; i < kGreetings.size(); ++i) {
            const float y0 = float(i) * 40;
            const Rgb col = hsv(float(i) / 10.0f, 0.55f, 1.0f);
            for (int x = 10; x < 300; ++x) c.blend(x, int(y0) + 36, col, 0.4f);
            text(c, kGreetings[i], 12, y0 + 8, 3.0f, col, 3, 0);
        }
        save15(out, "datas\\greets.gpk", c);
    }
    {
        Canvas c = blackWith(174, 240);
        for (int t = 0; t < 3; ++t) {   // three incubator tubes
            // The tubes are centred at x 32, 87 and 142, each 37 px wide. Liquid fills them from
            // row 61 downward and is brightest on the axis, fading as 1 - edge². The rim colour
            // goes only where edge > 0.9, that is |x| of 17 or 18.
            const float cx = 32.0f + float(t) * 55;
            for (int y = 20; y < 220; ++y)
                for (int x = -18; x <= 18; ++x) {
                    const float edge = std::fabs(float(x)) / 18.0f;
                    const float liquid = y > 60 ? 0.35f * (1 - edge * edge) : 0.0f;
                    c.add(int(cx) + x, y, Rgb{0.05f, 0.6f, 0.4f} * liquid + Rgb{0.3f, 0.4f, 0.5f} * (edge > 0.9f ? 0.6f : 0.0f));
                }
            // Eight bubbles per tube, 18 px apart going up from row 200, wobbling up to 6 px
            // sideways.
            for (int b = 0; b < 8; ++b) glow(c, cx + 6 * std::sin(float(b * 3 + t)), 200 - float(b) * 18, 4, Rgb{0.5f, 0.9f, 0.7f});
        }
        text(c, "LAB 2", 87, 224, 1.6f, white, 0, 1);
        save15(out, "datas\\lab2.gpk", c);
    }
    {
        Canvas c = blackWith(320, 240);
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 8; ++col) {
                // An 8 × 6 grid of 32 px squares on a 38 px pitch, so the last square ends at x
                // 310 and y 234. The tint cycles through four hues by (row + col) % 4, and each
                // square brightens toward its bottom.
                const float x = 12.0f + float(col) * 38, y = 12.0f + float(row) * 38;
                const Rgb tint = hsv(0.55f + 0.05f * float((row + col) % 4), 0.5f, 0.35f);
                for (int yy = 0; yy < 32; ++yy)
                    for (int xx = 0; xx < 32; ++xx) c.at(int(x) + xx, int(y) + yy) = tint * (0.5f + 0.5f * float(yy) / 32);
                char num[8];
                // The labels run 001 to 048. Three digits and the terminator fit in num.
                std::snprintf(num, sizeof num, "%03d", row * 8 + col + 1);
                text(c, num, x + 16, y + 11, 1.4f, white, 0, 1);
            }
        text(c, "SERIAL", 160, 224, 2.0f, amber, 3, 1);
        save15(out, "datas\\serial.gpk", c);
    }

    // ---- sphere backgrounds: added over the ball for a few rows each
    const Rgb sph[3] = {{0.5f, 0.1f, 0.3f}, {0.1f, 0.35f, 0.5f}, {0.45f, 0.35f, 0.05f}};
    const char* sphNames[3] = {"datas\\sphbck1.gpk", "datas\\sphbck4.gpk", "datas\\sphbck2.gpk"};
    for (int i = 0; i < 3; ++i) {
        Canvas c = blackWith(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const float d = std::hypot(float(x) - 160, float(y) - 120);
                // Concentric rings whose wavelength grows with i: 2π × 6 ≈ 38 px for the first
                // picture and 2π × 12 ≈ 75 px for the third. The fade reaches zero only at 260 px,
                // so the corners, 200 px out, keep about 23% of the colour.
                const float ring = 0.5f + 0.5f * std::cos(d / (6.0f + 3.0f * float(i)) + float(i));
                c.at(x, y) = sph[i] * (ring * std::max(0.0f, 1 - d / 260));
            }
        save15(out, sphNames[i], c);
    }

    // ---- tunnel doll, access, mixed picture
    {
        Canvas c = blackWith(320, 200);
        // The doll's head is glows around (81, 70), with the eyes 9 px to either side and 3 px up.
        const float cx = 81, cy = 70;
        glow(c, cx, cy, 40, Rgb{0.35f, 0.25f, 0.3f});
        glow(c, cx, cy, 26, Rgb{0.6f, 0.5f, 0.5f});
        glow(c, cx - 9, cy - 3, 6, Rgb{-0.6f, -0.6f, -0.5f});
        glow(c, cx + 9, cy - 3, 6, Rgb{-0.6f, -0.6f, -0.5f});
        glow(c, cx - 9, cy - 3, 2, Rgb{0.4f, 0.8f, 1.0f});
        glow(c, cx + 9, cy - 3, 2, Rgb{0.4f, 0.8f, 1.0f});
        for (int y = 100; y < 196; ++y) {   // the dress
            // The dress widens from a half-width of 10 px at row 100 to about 62 px at row 195.
            // sin(0.3x) gives it vertical stripes roughly 21 px apart.
            const float half = 10 + float(y - 100) * 0.55f;
            for (int x = int(cx - half); x <= int(cx + half); ++x)
                c.add(x, y, Rgb{0.45f, 0.1f, 0.25f} * (0.6f + 0.4f * std::sin(float(x) * 0.3f)));
        }
        save15(out, "datas\\poupee.gpk", c);
    }
    {
        Canvas c = blackWith(320, 240);
        float prev = 120;
        for (int x = 0; x < 320; ++x) {   // a heart monitor line
            // The trace repeats every 80 px. In each period, ph 36 to 44 lifts 8 px, ph 40 spikes
            // 60 px up and ph 42 drops 30 px below the baseline. Each column is joined to the
            // previous point, starting from x = -1 at the baseline.
            const int ph = x % 80;
            const float y = 120 - (ph == 40 ? 60.0f : ph == 42 ? -30.0f : ph > 35 && ph < 45 ? 8.0f : 0.0f);
            line(c, float(x - 1), prev, float(x), y, Rgb{0.9f, 0.1f, 0.15f}, 1.2f);
            prev = y;
        }
        text(c, "MALADE", 160, 170, 4.0f, Rgb{1.0f, 0.3f, 0.3f}, 4, 1);
        save15(out, "datas\\malade.gpk", c);
    }
    {
        Canvas c = blackWith(320, 268);
        // Only the top 200 of the 268 rows are painted, and the rest stay black. Noise warps sine
        // bands that run along x, and squaring v darkens the troughs.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const float v = 0.5f + 0.5f * std::sin(float(x) * 0.05f + 3 * fbm(float(x) / 40, float(y) / 40, 71, 3));
                c.at(x, y) = Rgb{0.05f, 0.2f, 0.3f} * (v * v);
            }
        text(c, "FUNDAMENTAL", 160, 90, 3.0f, cyan, 4, 1);
        save15(out, "datas\\funda.gpk", c);
    }
    {
        Canvas c = nebula(320, 200, 81, {0.02f, 0.0f, 0.05f}, {0.3f, 0.1f, 0.3f}, {0.2f, 0.5f, 0.6f}, 60, 80);
        // Six glows, 40 px apart from x 60, rise and fall with sin(k), with hues a sixth of the
        // wheel apart.
        for (int k = 0; k < 6; ++k) glow(c, 60.0f + float(k) * 40, 100 + 40 * std::sin(float(k)), 30, hsv(float(k) / 6, 0.6f, 0.5f));
        bigTitle(c, "MIXED", 160, 70, 6.0f, white, Rgb{0.6f, 0.3f, 0.9f}, rose);
        save15(out, "datas\\mixi.gpk", c);
    }

    // ---- intro part 4 and the new scene
    save15(out, "datas\\suicide.gpk",
           landscape(320, 240, 91, {0.1f, 0.0f, 0.05f}, {0.9f, 0.35f, 0.1f}, Rgb{1.0f, 0.85f, 0.5f}, 200, 120, {0.05f, 0.0f, 0.02f}));
    save15(out, "datas\\necro.gpk",
           landscape(320, 240, 92, {0.0f, 0.0f, 0.02f}, {0.05f, 0.1f, 0.25f}, Rgb{0.8f, 0.85f, 1.0f}, 90, 60, {0.0f, 0.02f, 0.05f}));
    {
        Canvas c = circuit(320, 240, 93, Rgb{0.3f, 1.0f, 0.5f});
        glow(c, 160, 120, 70, Rgb{0.1f, 0.3f, 0.2f});
        bigTitle(c, "CYBORG", 160, 100, 5.0f, white, Rgb{0.3f, 0.9f, 0.5f}, Rgb{0.3f, 1.0f, 0.5f});
        save15(out, "datas\\cyborg.gpk", c);
    }
    {
        Canvas c = blackWith(320, 200);
        // Only every fourth row is lit, which gives faint scanlines over black.
        for (int y = 0; y < 200; y += 4)
            for (int x = 0; x < 320; ++x) c.at(x, y) = Rgb{0.08f, 0.08f, 0.12f};
        text(c, "NEW SCENE", 160, 150, 2.5f, amber, 3, 1);
        save15(out, "datas\\funda2.gpk", c);
    }

    // ---- end scroller
    {
        // The end scroll uses the same layout as the intro story, with 28 px between lines on a
        // canvas 1966 rows tall.
        Canvas c = blackWith(320, 1966);
        textLines(c, kEndScroll, 250, 28, white, Rgb{0.7f, 0.85f, 1.0f});
        save15(out, "datas\\endscrbk.gpk", c);
    }
    {
        Canvas c = landscape(320, 200, 101, {0.0f, 0.0f, 0.03f}, {0.1f, 0.05f, 0.2f}, Rgb{0.6f, 0.6f, 0.9f}, 250, 50, {0.02f, 0.02f, 0.05f});
        save15(out, "datas\\image03.gpk", c);
    }
}

}  // namespace forge
