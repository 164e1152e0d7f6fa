// layers.h: the painter's side of the illustrator: layered gradients, blur and
// bloom, vignettes, film grain, silhouettes, star fields, and ordered
// dithering into 8-bit palettes.
#pragma once
#include "formats/picture_writer.h"
#include "tools/forge/paint.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace forge::ill {

struct Stop {
    float at;
    Rgb color;
};
// The colour at t (0..1) along stops sorted by `at`.
Rgb ramp(const std::vector<Stop>& stops, float t);
// Fills the canvas top to bottom along the stops.
void verticalGradient(Canvas& c, const std::vector<Stop>& stops);

// A small deterministic generator.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t next() { s = s * 1664525u + 1013904223u; return s; }
    float uniform() { return float(next() >> 8) / 16777216.0f; }
    float range(float a, float b) { return a + (b - a) * uniform(); }
};

void blur(Canvas& c, float radius);
// Adds a blurred copy of what is brighter than `threshold`.
void bloom(Canvas& c, float threshold, float radius, float strength);
void vignette(Canvas& c, float strength, float cx = 0.5f, float cy = 0.5f);
// Monochrome grain of the given amplitude.
void grain(Canvas& c, float amount, uint32_t seed);
// Everything below the curve y = top(x) takes the colour (blended by alpha),
// with a faint rim of `rim` along its edge.
void silhouette(Canvas& c, const std::function<float(float x)>& top, Rgb color, float alpha = 1, Rgb rim = {});
// Stars: small points of varying brightness above the curve y = horizon(x).
void stars(Canvas& c, int count, uint32_t seed, float brightness, const std::function<float(float x)>& horizon = nullptr);
// Multiplies every pixel (a grade), then adds lift.
void grade(Canvas& c, Rgb gain, Rgb lift = {});
// Scales the canvas so that its mean luminance is at most `mean` (pictures
// added with saturation onto a frame must stay mostly dark).
void limitMean(Canvas& c, float mean);
float meanLuminance(const Canvas& c);
// Exposes the canvas through a filmic curve, 1 - exp(-k v) per channel, with k
// found so that the mean luminance comes out at `mean` (a dark render lifted
// into the mid-tones without clipping its lights).
void exposeTo(Canvas& c, float mean);

// Ordered (Bayer 8 x 8) dithering of a 0..1 value per pixel into palette
// indices 0..255, for pictures whose palette is a ramp by index.
std::vector<uint8_t> ditherRamp(int w, int h, const std::function<float(int x, int y)>& value);
// A 256-entry palette along the stops.
pic::Palette rampPalette(const std::vector<Stop>& stops);

}  // namespace forge::ill
