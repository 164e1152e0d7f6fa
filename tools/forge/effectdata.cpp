// effectdata.cpp: textures, cluts, displacement maps and camera and light paths
// of the grid-mapped and displacement effects.
#include "formats/picture_writer.h"
#include "tools/forge/dataset.h"
#include "tools/forge/illustrate/layers.h"
#include "tools/forge/paint.h"
#include "tools/forge/paint/texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace forge {
namespace {

constexpr float kPi = 3.14159265f;

pic::Palette gradientPalette(const std::vector<Rgb>& stops) {
    pic::Palette p{};
    for (int i = 0; i < 256; ++i) {
        const float t = float(i) / 255.0f * float(stops.size() - 1);
        const int k = std::min(int(t), int(stops.size()) - 2);
        const Rgb c = mix(stops[size_t(k)], stops[size_t(k + 1)], t - float(k));
        p[size_t(3 * i)] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255);
        p[size_t(3 * i + 1)] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255);
        p[size_t(3 * i + 2)] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255);
    }
    return p;
}

// Clut of the grid effects: texel colour darkened towards level 0, full at 128,
// and whitened above it (lights add up to level 188).
std::vector<uint16_t> gridClut(const pic::Palette& pal) {
    std::vector<uint16_t> c(65536);
    for (int t = 0; t < 256; ++t)
        for (int l = 0; l < 256; ++l) {
            float rgb[3];
            for (int k = 0; k < 3; ++k) {
                const float base = float(pal[size_t(3 * t + k)]);
                rgb[k] = l <= 128 ? base * float(l) / 128.0f : base + (255.0f - base) * std::min(1.0f, float(l - 128) / 70.0f);
            }
            c[size_t(t * 256 + l)] = pic::rgb555(int(rgb[0]), int(rgb[1]), int(rgb[2]));
        }
    return c;
}

void previewIndexed(Output& out, const std::string& name, const std::vector<uint8_t>& px, int w, int h, const pic::Palette& pal) {
    if (out.preview.empty()) return;
    Canvas c(w, h);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t v = px[size_t(i)];
        c.px[size_t(i)] = Rgb{pal[size_t(3 * v)] / 255.0f, pal[size_t(3 * v + 1)] / 255.0f, pal[size_t(3 * v + 2)] / 255.0f};
    }
    std::filesystem::create_directories(out.preview);
    savePng(c, out.preview + "/" + name + ".png");
}

// A 512 x 512 map pair whose entries are texel positions in a 256 x 256 picture.
void mapPair(Output& out, const std::string& xName, const std::string& yName, int kind) {
    std::vector<uint8_t> mx(512 * 512), my(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float fx = float(x), fy = float(y);
            float u = 0, v = 0;
            switch (kind) {
                case 0:   // gentle waves
                    u = fx / 2 + 24 * std::sin(2 * kPi * fy / 256);
                    v = fy / 2 + 24 * std::sin(2 * kPi * fx / 256);
                    break;
                case 1: {  // polar: angle and distance from the centre, a vortex
                    const float dx = fx - 256, dy = fy - 256;
                    const float r = std::sqrt(dx * dx + dy * dy);
                    u = (std::atan2(dy, dx) / (2 * kPi) + 0.5f) * 512 + r * 0.3f;
                    v = 4096.0f / (r + 16);
                    break;
                }
                case 2: {  // lens bulges
                    const float dx = fx - 256, dy = fy - 256;
                    const float r = std::sqrt(dx * dx + dy * dy) / 256;
                    const float k = 1 + 0.6f * std::cos(r * kPi * 3);
                    u = 128 + dx * k * 0.5f;
                    v = 128 + dy * k * 0.5f;
                    break;
                }
                default: {  // noise warp
                    u = fx / 2 + 60 * (fbm(fx / 90, fy / 90, 7, 4, 0) - 0.5f);
                    v = fy / 2 + 60 * (fbm(fx / 90 + 40, fy / 90, 8, 4, 0) - 0.5f);
                    break;
                }
            }
            mx[size_t(y * 512 + x)] = uint8_t(int(std::floor(u)) & 255);
            my[size_t(y * 512 + x)] = uint8_t(int(std::floor(v)) & 255);
        }
    const pic::Palette grey = gradientPalette({{0, 0, 0}, {1, 1, 1}});
    pic::saveGpk8(out.path("datas\\" + xName + ".gpk"), grey, mx);
    pic::saveGpk8(out.path("datas\\" + yName + ".gpk"), grey, my);
}

// A seamless 256 x 256 RGB555 picture for the displacement lookups.
void tileMap(Output& out, const std::string& name, uint32_t seed, Rgb a, Rgb b, Rgb c, float sharpness = 3.0f, float mean = 1.0f) {
    Canvas cv(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float n = fbm(float(x) / 32, float(y) / 32, seed, 4, 8);
            const float s = 0.5f + 0.5f * std::sin(n * 12);
            cv.at(x, y) = mix(mix(a, b, n), c, std::pow(s, sharpness));
        }
    ill::limitMean(cv, mean);
    pic::saveGpk15(out.path("datas\\" + name + ".gpk"), toRgb555(cv));
    if (!out.preview.empty()) savePng(cv, out.preview + "/" + name + ".png");
}

}  // namespace

void writeEffectData(Output& out) {
    // Rippled plane texture: a tiling pond seen from above, light netting
    // through the water, lily pads (with a notch each) and three flowers. The
    // palette holds three ramps: water (0..159), leaves (160..223), petals
    // (224..255).
    {
        pic::Palette pal{};
        auto put = [&pal](int i, Rgb c) {
            pal[size_t(3 * i)] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255);
            pal[size_t(3 * i + 1)] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255);
            pal[size_t(3 * i + 2)] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255);
        };
        for (int i = 0; i < 160; ++i) put(i, ill::ramp({{0, {0.0f, 0.05f, 0.12f}}, {0.6f, {0.05f, 0.35f, 0.5f}}, {1, {0.6f, 0.95f, 1.0f}}}, float(i) / 159));
        for (int i = 0; i < 64; ++i) put(160 + i, ill::ramp({{0, {0.02f, 0.12f, 0.05f}}, {0.7f, {0.2f, 0.55f, 0.2f}}, {1, {0.6f, 0.9f, 0.4f}}}, float(i) / 63));
        for (int i = 0; i < 32; ++i) put(224 + i, ill::ramp({{0, {0.4f, 0.05f, 0.25f}}, {0.6f, {1.0f, 0.45f, 0.7f}}, {1, {1, 0.95f, 0.95f}}}, float(i) / 31));
        struct Pad { float x, y, r, notch; bool flower; };
        const Pad pads[] = {{40, 50, 26, 0.6f, true}, {150, 30, 20, 2.2f, false}, {210, 120, 28, 4.0f, true}, {90, 150, 22, 1.2f, false},
                            {30, 210, 18, 5.1f, false}, {170, 220, 24, 3.1f, true}, {120, 90, 12, 0.2f, false}};
        std::vector<uint8_t> px(65536);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const float n1 = fbm(float(x) / 32, float(y) / 32, 201, 3, 8), n2 = fbm(float(x) / 32 + 3, float(y) / 32, 202, 3, 8);
                const float net = std::pow(std::max(0.0f, 1.0f - std::fabs(n1 - n2) * 9.0f), 3.0f);
                int idx = int(std::clamp(0.42f + 0.25f * (n1 - 0.5f) + 0.5f * net, 0.0f, 1.0f) * 159);
                for (const Pad& p : pads) {
                    // The nearest copy of the pad on the tiling plane.
                    float dx = float(x) - p.x, dy = float(y) - p.y;
                    dx -= 256 * std::round(dx / 256);
                    dy -= 256 * std::round(dy / 256);
                    const float d = std::hypot(dx, dy);
                    if (d > p.r + 3) continue;
                    float a = std::atan2(dy, dx) - p.notch;
                    a = std::fabs(std::atan2(std::sin(a), std::cos(a)));
                    if (d < p.r && a > 0.22f) {
                        const float vein = std::fabs(std::sin(std::atan2(dy, dx) * 7)) < 0.12f ? 0.25f : 0.0f;
                        const float shade = 0.55f + 0.3f * (-dx - dy) / (p.r * 2) + vein - 0.3f * (d / p.r) * (d / p.r);
                        idx = 160 + int(std::clamp(shade, 0.0f, 1.0f) * 63);
                        if (p.flower && d < p.r * 0.42f) {
                            const float petal = 0.5f + 0.5f * std::cos(std::atan2(dy, dx) * 8);
                            const float k = (1 - d / (p.r * 0.42f)) * 0.6f + petal * 0.4f;
                            idx = 224 + int(std::clamp(k, 0.0f, 1.0f) * 31);
                        }
                    } else if (d >= p.r && d < p.r + 3 && idx < 160) {
                        idx = std::max(0, idx - 40);   // the pad's shadow on the water
                    }
                }
                px[size_t(y * 256 + x)] = uint8_t(idx);
            }
        pic::saveGpk8(out.path("datas\\lapin3.gpk"), pal, px);
        previewIndexed(out, "lapin3", px, 256, 256, pal);
    }

    // Displacement maps.
    mapPair(out, "bizarx1", "bizary1", 1);
    mapPair(out, "bizarx2", "bizary2", 2);
    mapPair(out, "x4", "y4", 3);
    mapPair(out, "x8", "y8", 0);
    tileMap(out, "bizarmap", 3, {0.1f, 0.0f, 0.2f}, {0.2f, 0.5f, 0.9f}, {1.0f, 0.9f, 0.6f});
    // The ball's displacement picture is added over the whole frame: dark, with
    // thin bright veins only.
    tileMap(out, "boulemap", 4, {0.0f, 0.0f, 0.0f}, {0.0f, 0.03f, 0.04f}, {0.25f, 0.6f, 0.5f}, 6.0f, 0.055f);

    // Sphere texture (plain 65536 bytes) and its clut. The ball reads it at
    // |coordinate|, mirrored at 0, so the texture is itself mirror-symmetric
    // about its rows and columns 0 and 128: the fold leaves no seam, and the
    // ball's inside turns into a kaleidoscope of it. The inside of a living
    // shell: swollen cells lit from within at their centres, seams between
    // them glowing like embers, fine veins across them. Light is baked from
    // straight on (the cells' slope alone), so the mirror never flips it. The
    // palette holds two ramps: the cells' flesh (0..191), deep violet through
    // magenta to a pale rose, and the embers' glow (192..255).
    {
        pic::Palette pal{};
        auto put = [&pal](int i, Rgb c) {
            pal[size_t(3 * i)] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255);
            pal[size_t(3 * i + 1)] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255);
            pal[size_t(3 * i + 2)] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255);
        };
        for (int i = 0; i < 192; ++i)
            put(i, ill::ramp({{0, {0.03f, 0.0f, 0.07f}}, {0.35f, {0.25f, 0.04f, 0.3f}}, {0.7f, {0.7f, 0.2f, 0.5f}}, {1, {1.0f, 0.75f, 0.75f}}},
                             float(i) / 191));
        for (int i = 0; i < 64; ++i)
            put(192 + i, ill::ramp({{0, {0.35f, 0.06f, 0.04f}}, {0.5f, {1.0f, 0.45f, 0.1f}}, {1, {1.0f, 0.95f, 0.7f}}}, float(i) / 63));
        auto fold = [](int v) { return float(std::min(v & 255, 256 - (v & 255))); };
        auto cellAt = [](float fx, float fy) { return paint::cellular(fx / 26.0f, fy / 26.0f, 171); };
        // One folded quadrant (129 x 129), dithered on its own coordinates so
        // the mirror copies agree texel for texel.
        std::vector<float> value(129 * 129);
        for (int y = 0; y <= 128; ++y)
            for (int x = 0; x <= 128; ++x) {
                const float fx = float(x), fy = float(y);
                const paint::Cell c = cellAt(fx, fy);
                // A pillow per cell: high at its point, falling to the seam.
                const float t = std::clamp(c.f1 / std::max(0.5f * (c.f1 + c.f2), 1e-4f), 0.0f, 1.0f);
                const float dome = std::sqrt(1.0f - t * t);
                const float veins = std::pow(std::max(0.0f, 1.0f - std::fabs(paint::fbm2(fx / 14, fy / 14, 3, 172) - 0.5f) * 12.0f), 2.0f);
                float v = 0.06f + 0.62f * dome * dome + 0.3f * std::pow(dome, 14.0f) + 0.12f * (c.id - 0.5f) - 0.15f * veins * dome;
                v = std::clamp(v, 0.0f, 1.0f) * 0.999f;
                // The seams glow; a few cells carry a bright nucleus.
                const float seam = 1.0f - std::clamp((c.f2 - c.f1) * 9.0f, 0.0f, 1.0f);
                const float nucleus = c.id > 0.82f ? std::clamp(1.0f - c.f1 * 7.0f, 0.0f, 1.0f) : 0.0f;
                const float glowK = std::max(seam * seam * (0.55f + 0.45f * paint::fbm2(fx / 9, fy / 9, 2, 173)), nucleus);
                value[size_t(y * 129 + x)] = glowK > 0.12f ? 1.0f + std::min(glowK, 0.999f) : v;
            }
        const auto idx = ill::ditherRamp(129, 129, [&](int x, int y) {
            const float v = value[size_t(y * 129 + x)];
            return v >= 1.0f ? v - 1.0f : v;
        });
        std::vector<uint8_t> px(65536);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const size_t q = size_t(int(fold(y)) * 129 + int(fold(x)));
                px[size_t(y * 256 + x)] = value[q] >= 1.0f ? uint8_t(192 + idx[q] / 4) : uint8_t(idx[q] * 191 / 255);
            }
        pic::saveFile(out.path("datas\\nasty.raw"), std::string(px.begin(), px.end()));
        pic::saveFile(out.path("datas\\nasty.DAT"), pic::clut(gridClut(pal)));
        previewIndexed(out, "nasty", px, 256, 256, pal);
    }

    // Tunnel: four animation frames of a ribbed wall. The wall is a height
    // field (ribs across the axis, bevelled plates between them, three cables
    // along it) lit from one side and baked into tones; lamps on the ribs run
    // from frame to frame. The tunnel reads rows at |angle|, mirrored at rows 0
    // and 128, so the rows are symmetric about them.
    {
        const pic::Palette pal = gradientPalette({{0.0f, 0.01f, 0.04f}, {0.06f, 0.12f, 0.25f}, {0.2f, 0.45f, 0.65f}, {0.55f, 0.85f, 1.0f}, {1.0f, 1.0f, 1.0f}});
        auto height = [](int x, int y) {
            y = std::min(y & 255, 256 - (y & 255));
            const int rx = x & 63;
            const float rib = rx < 12 ? std::sin(float(rx) / 12.0f * kPi) : 0.0f;
            const int py = y & 31, pxp = (rx - 12 + 52) % 52;
            const float bevel = std::min({float(py), float(31 - py), float(pxp) * 0.6f, float(51 - pxp) * 0.6f, 3.0f}) / 3.0f;
            float cable = 0;
            for (int k = 0; k < 3; ++k) {
                const float d = std::fabs(float(y) - (96.0f + 9.0f * float(k)));
                if (d < 4) cable = std::max(cable, std::sqrt(1 - d * d / 16));
            }
            return 0.9f * rib + 0.35f * bevel * (rx >= 12 ? 1.0f : 0.0f) + 0.7f * cable;
        };
        std::string all;
        std::vector<uint8_t> first;
        for (int f = 0; f < 4; ++f) {
            std::vector<uint8_t> px(65536);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    const float h = height(x, y);
                    const float slope = (height(x + 1, y) - height(x - 1 + 256, y)) * 0.8f + (height(x, y + 1) - height(x, y + 255)) * 0.5f;
                    const int fy = std::min(y, 256 - y);
                    const float grime = fbm(float(x) / 16, float(fy) / 16, 23, 3);
                    float v = 0.28f + 0.18f * h + 0.45f * slope + 0.18f * (grime - 0.5f);
                    // Lamps at the ribs' middle, two rows of them, running along the axis.
                    const int lamp = x >> 6;
                    const float dl = std::min(std::hypot(float((x & 63) - 6), float(fy - 40)), std::hypot(float((x & 63) - 6), float(fy - 84)));
                    if ((lamp + f) % 4 == 0 && dl < 6) v = std::max(v, 1.0f - dl * 0.05f);
                    else if (dl < 3) v = std::max(v, 0.45f);
                    px[size_t(y * 256 + x)] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255);
                }
            if (f == 0) first = px;
            all.append(px.begin(), px.end());
        }
        pic::saveFile(out.path("datas\\total.raw"), all);
        pic::saveFile(out.path("datas\\TUNNCLUT.DAT"), pic::clut(gridClut(pal)));
        previewIndexed(out, "total0", first, 256, 256, pal);
    }

    // Tunnel camera and lights: 700 records (one per two ticks, 20 s), flying down
    // the file's -y axis (the cylinder's axis in ray space) in a slow weave.
    {
        std::vector<pic::PathRecord> path;
        std::vector<pic::LightRecord> lights;
        for (int k = 0; k < 700; ++k) {
            const float t = float(k);
            auto at = [](float s) { return std::array<float, 3>{90 * std::sin(s * 0.011f), -s * 5.0f, 70 * std::sin(s * 0.017f + 1)}; };
            const auto e = at(t), g = at(t + 40);
            pic::PathRecord r{{e[0], e[1], e[2]}, {g[0] * 0.6f, g[1], g[2] * 0.6f}, 25 * std::sin(t * 0.008f)};
            path.push_back(r);
            pic::LightRecord l{};
            for (int j = 0; j < 4; ++j) {
                const float ahead = 120 + std::fmod(float(j) * 380 + t * 2.0f, 1500.0f);
                const float a = float(j) * kPi / 2 + t * 0.02f;
                l.light[j][0] = 215 * std::cos(a);
                l.light[j][1] = e[1] - ahead;
                l.light[j][2] = 215 * std::sin(a);
            }
            lights.push_back(l);
        }
        pic::saveFile(out.path("datas\\tunnel.mvt"), pic::cameraPath(path));
        pic::saveFile(out.path("datas\\tunnel.lgt"), pic::lightPath(lights));
    }

    // Sphere camera: 600 records, a closed loop inside the ball.
    {
        std::vector<pic::PathRecord> path;
        for (int k = 0; k < 600; ++k) {
            const float a = 2 * kPi * float(k) / 600;
            const float e[3] = {140 * std::cos(a), 60 * std::sin(2 * a), 140 * std::sin(a)};
            const float g[3] = {-120 * std::cos(a + 0.8f), -40 * std::sin(3 * a), -120 * std::sin(a + 0.8f)};
            path.push_back({{e[0], e[1], e[2]}, {g[0], g[1], g[2]}, 30 * std::sin(a * 2)});
        }
        pic::saveFile(out.path("datas\\sphere.mvt"), pic::cameraPath(path));
    }
}

}  // namespace forge
