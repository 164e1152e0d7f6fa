// paint.cpp: canvas operations for the forge's pictures.
#include "tools/forge/paint.h"

#include "formats/picture_writer.h"
#include "tools/forge/font.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace forge {
namespace {

// Mixes both coordinates and the seed by multiplies and xor-shifts into 32 bits; the same (x, y,
// seed) always gives the same value, so noise can be sampled in any order.
uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Returns a lattice value in 0..1 from the low 16 bits of the hash. With period > 0 both
// coordinates wrap into 0..period-1 first, negatives included (x = -1 with period 4 gives 3), so
// the cells repeat every period.
float cell(int x, int y, uint32_t seed, int period) {
    if (period > 0) { x = ((x % period) + period) % period; y = ((y % period) + period) % period; }
    return float(hash(x, y, seed) & 0xFFFF) / 65535.0f;
}
// Cubic ease 3t² - 2t³: it is 0 and 1 at the ends with zero slope there, which hides the lattice
// lines in valueNoise.
float smooth(float t) { return t * t * (3 - 2 * t); }

}  // namespace

// h is taken modulo one turn, so 1.25 and -0.75 both act as 0.25; with s = v = 1, h = 0.5 gives
// sector 3, f = 0, and so {0, 1, 1}.
Rgb hsv(float h, float s, float v) {
    h = h - std::floor(h);
    const float i = std::floor(h * 6), f = h * 6 - i;
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // The modulo sends i = 6 back to sector 0, for when h - floor(h) rounds up to 1 on a tiny
    // negative h.
    switch (int(i) % 6) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// Bilinear blend of the four surrounding lattice values with eased weights; each result lies
// between the corner values, so it stays in 0..1.
float valueNoise(float x, float y, uint32_t seed, int period) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = smooth(x - float(xi)), fy = smooth(y - float(yi));
    const float a = cell(xi, yi, seed, period), b = cell(xi + 1, yi, seed, period);
    const float c = cell(xi, yi + 1, seed, period), d = cell(xi + 1, yi + 1, seed, period);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Each octave doubles the frequency and the period, which keeps the tile the same size, halves the
// weight and moves the seed by 101. Dividing by the weight total keeps the sum in 0..1: three
// octaves weigh 0.5 + 0.25 + 0.125 = 0.875.
float fbm(float x, float y, uint32_t seed, int octaves, int period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + uint32_t(o) * 101u, period);
        norm += amp;
        x *= 2; y *= 2;
        if (period > 0) period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// The box round the disc is clipped to the canvas. Colour is added, not blended, so overlapping
// glows brighten and can pass 1 until toRgb555 or savePng clamp it.
void glow(Canvas& c, float cx, float cy, float radius, Rgb color) {
    const int x0 = std::max(0, int(cx - radius)), x1 = std::min(c.w - 1, int(cx + radius) + 1);
    const int y0 = std::max(0, int(cy - radius)), y1 = std::min(c.h - 1, int(cy + radius) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy) / radius;
            if (d < 1) {
                // Quadratic falloff: full colour at the centre, a quarter at half the radius, none
                // at the edge.
                const float k = (1 - d) * (1 - d);
                c.add(x, y, color * k);
            }
        }
}

void line(Canvas& c, float x0, float y0, float x1, float y1, Rgb color, float width) {
    // Two samples per pixel of length and never fewer than two steps, so t never divides by zero;
    // a 10-pixel line gets 21 samples.
    const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
    const int steps = int(len * 2);
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const float x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        // The window reaches one pixel past the width round the rounded sample, so every pixel
        // nearer than width to the exact point is tested.
        for (int dy = -int(width) - 1; dy <= int(width) + 1; ++dy)
            for (int dx = -int(width) - 1; dx <= int(width) + 1; ++dx) {
                const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
                const float d = std::hypot(float(px) - x, float(py) - y);
                // Alpha peaks at 0.5 on the path, but neighbouring samples blend the same pixels
                // again, so the core builds up past half.
                if (d < width) c.blend(px, py, color, 0.5f * (1 - d / width));
            }
    }
}

// Each glyph advances five font pixels and the trailing gap of the last is dropped: "AB" at scale
// 2 is 2·5·2 - 2 = 18.
float textWidth(const std::string& s, float scale) { return float(s.size()) * 5 * scale - scale; }

float text(Canvas& c, const std::string& s, float x, float y, float scale, Rgb color, float halo, int align) {
    const float width = textWidth(s, scale);
    if (align == 1) x -= width / 2;
    // Ink coverage on a 4x supersampled grid: each font pixel a rounded square.
    const int ss = 4;
    // A radius above half a font pixel makes neighbouring dots overlap, so strokes join rather
    // than show as separate squares.
    const float r = 0.62f * scale;
    for (size_t i = 0; i < s.size(); ++i) {
        const int code = static_cast<unsigned char>(s[i]);
        const float gx = x + float(i) * 5 * scale;
        for (int row = 0; row < 7; ++row) {
            const uint8_t bits = glyphRow(code, row);
            for (int col = 0; col < 4; ++col) {
                // Column 0 reads bit 3 (8 >> 0), so only the low four bits of each glyph row are
                // drawn.
                if (!(bits & (8 >> col))) continue;
                const float cx = gx + (float(col) + 0.5f) * scale, cy = y + (float(row) + 0.5f) * scale;
                // The halo is one glow per inked font pixel at 12% colour; glows add, so dense
                // glyphs glow more strongly.
                if (halo > 0) glow(c, cx, cy, halo + scale, color * 0.12f);
                const int px0 = int(std::floor(cx - r - 1)), px1 = int(std::ceil(cx + r + 1));
                const int py0 = int(std::floor(cy - r - 1)), py1 = int(std::ceil(cy + r + 1));
                for (int py = py0; py <= py1; ++py)
                    for (int px = px0; px <= px1; ++px) {
                        int inside = 0;
                        for (int sy = 0; sy < ss; ++sy)
                            for (int sx = 0; sx < ss; ++sx) {
                                const float qx = float(px) + (float(sx) + 0.5f) / ss - cx;
                                const float qy = float(py) + (float(sy) + 0.5f) / ss - cy;
                                // A superellipse: square-ish dots with soft corners.
                                const float d = std::pow(std::fabs(qx) / r, 4.0f) + std::pow(std::fabs(qy) / r, 4.0f);
                                if (d <= 1) ++inside;
                            }
                        // Alpha is the share of the 16 subsamples inside the dot, so an edge pixel
                        // with 8 hits blends at 0.5.
                        if (inside) c.blend(px, py, color, float(inside) / float(ss * ss));
                    }
            }
        }
    }
    return width;
}

std::vector<uint16_t> toRgb555(const Canvas& c) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint16_t> out(c.px.size());
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const Rgb p = c.px[size_t(y) * size_t(c.w) + size_t(x)];
            const float d = (float(bayer[y & 3][x & 3]) + 0.5f) / 16.0f;
            // The Bayer offset (n + 0.5)/16 replaces rounding by a half: for v = 0.5, 15.5 plus
            // the smallest offset truncates to 15 and plus the largest to 16, so mid values
            // alternate between neighbouring levels.
            auto q = [&](float v) { return std::clamp(int(std::clamp(v, 0.0f, 1.0f) * 31.0f + d), 0, 31); };
            // Red goes in bits 10-14, green 5-9, blue 0-4; bit 15 stays clear.
            out[size_t(y) * size_t(c.w) + size_t(x)] = uint16_t((q(p.r) << 10) | (q(p.g) << 5) | q(p.b));
        }
    return out;
}

void savePng(const Canvas& c, const std::string& path) {
    std::string raw;
    for (int y = 0; y < c.h; ++y) {
        // Each scanline starts with PNG filter type 0 (none), then three 8-bit channels per pixel.
        raw.push_back('\0');
        for (int x = 0; x < c.w; ++x) {
            const Rgb p = c.px[size_t(y) * size_t(c.w) + size_t(x)];
            for (float v : {p.r, p.g, p.b}) raw.push_back(char(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
        }
    }
    // compressBound sizes a buffer compress2 cannot overflow; zlen then comes back as the real
    // compressed length.
    uLongf zlen = compressBound(uLong(raw.size()));
    std::string z(zlen, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
    z.resize(zlen);
    std::string png = "\x89PNG\r\n\x1a\n";
    // A PNG chunk: big-endian data length, the four-letter type and the data, then a CRC-32 over
    // type and data but not the length.
    auto chunk = [&](const char* type, const std::string& data) {
        const uint32_t n = uint32_t(data.size());
        for (int s = 24; s >= 0; s -= 8) png.push_back(char((n >> s) & 0xFF));
        std::string td = std::string(type, 4) + data;
        png += td;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size())));
        for (int s = 24; s >= 0; s -= 8) png.push_back(char((crc >> s) & 0xFF));
    };
    std::string ihdr;
    for (uint32_t v : {uint32_t(c.w), uint32_t(c.h)})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char((v >> s) & 0xFF));
    // Bit depth 8, colour type 2 (RGB), default compression and filter methods, no interlace.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    // All pixel data goes in a single IDAT chunk.
    chunk("IDAT", z);
    chunk("IEND", "");
    pic::saveFile(path, png);
}

}  // namespace forge
