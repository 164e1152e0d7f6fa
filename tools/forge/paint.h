// paint.h: a small float canvas for the forge's pictures: noise, gradients,
// shapes, text in the forge's font, and conversion to RGB555 and PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace forge {

struct Rgb {
    float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
Rgb hsv(float h, float s, float v);   // h in turns

struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Canvas(int w_, int h_, Rgb fill = {}) : w(w_), h(h_), px(size_t(w_) * size_t(h_), fill) {}
    Rgb& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    void add(int x, int y, Rgb c) { if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = at(x, y) + c; }
    void blend(int x, int y, Rgb c, float a) { if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = mix(at(x, y), c, a); }
};

// Smooth value noise in 0..1, periodic with `period` cells when period > 0.
float valueNoise(float x, float y, uint32_t seed, int period = 0);
// Fractal sum of octaves, 0..1.
float fbm(float x, float y, uint32_t seed, int octaves, int period = 0);

// A glowing disc: adds colour with a soft falloff out to radius.
void glow(Canvas& c, float cx, float cy, float radius, Rgb color);
void line(Canvas& c, float x0, float y0, float x1, float y1, Rgb color, float width = 1.0f);

// Text in the forge's font: each font pixel is `scale` canvas pixels, drawn as a
// soft rounded dot; `halo` adds a glow of that radius in the same colour. Returns
// the width in pixels. align: 0 left at x, 1 centred on x.
float textWidth(const std::string& s, float scale);
float text(Canvas& c, const std::string& s, float x, float y, float scale, Rgb color, float halo = 0, int align = 0);

// Ordered-dithered RGB555 (components 0..1 clamped).
std::vector<uint16_t> toRgb555(const Canvas& c);
// 8-bit canvas from a palette index function, for the few 8-bit pictures.
void savePng(const Canvas& c, const std::string& path);

}  // namespace forge
