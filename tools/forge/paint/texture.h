// texture.h: texture painters for the forge's 3D scenes. Every painter is a
// pure function of its arguments (no hidden randomness), so the data set
// comes out the same every time.
//
// Patterns take texture coordinates in 0..1 (or any scale, they tile) and
// return a Surface: a colour, a gloss, an emission, a bump and a cavity. The
// light baker (bake.h) lights that surface at every texel.
//
//   using namespace paint;
//   Palette p = palette({0x1b1410, 0x6b4a2a, 0xc8a060, 0xffe8b0});   // dark to light
//   Surface s = metal(u, v, p, 7);                        // brushed metal
//   Surface t = tiles(u * 8, v * 8, p, 0.04f, 3);          // 8 x 8 tiles with grout
//   Surface w = panels(u * 4, v * 2, p, 5);                // plates with seams and rivets
//   s = wear(s, u, v, 0.4f, 9);                           // grime and scratches
//   float n = fbm2(u * 8, v * 8, 4, 1);                   // fractal noise 0..1
//   Cell c = cellular(u * 6, v * 6, 3);                   // distances to the nearest cell points
#pragma once
#include "tools/forge/paint.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace paint {

using forge::Rgb;
using forge::mix;

// A colour from 0xRRGGBB.
Rgb hex(uint32_t c);
Rgb mul(Rgb a, Rgb b);
Rgb clamp01(Rgb a);
float luma(Rgb a);
float smoothstep(float e0, float e1, float x);

// A ramp of colours, looked up with t in 0..1.
struct Palette {
    std::vector<Rgb> stops;
    Rgb at(float t) const;
};
Palette palette(std::initializer_list<uint32_t> colours);

// Value noise and gradient noise, 0..1, periodic every `period` cells when period > 0.
float value2(float x, float y, uint32_t seed, int period = 0);
float gradient2(float x, float y, uint32_t seed, int period = 0);
// Fractal sums of gradient noise, 0..1; ridged gives sharp crests.
float fbm2(float x, float y, int octaves, uint32_t seed, int period = 0);
float ridged2(float x, float y, int octaves, uint32_t seed);
// 3D gradient noise and its fractal sum, 0..1: for painting by surface position.
float gradient3(float x, float y, float z, uint32_t seed);
float fbm3(float x, float y, float z, int octaves, uint32_t seed);

// Worley noise: distances to the nearest and second nearest cell point, and
// the nearest point's id (0..1).
struct Cell {
    float f1 = 0, f2 = 0, id = 0;
};
Cell cellular(float x, float y, uint32_t seed, int period = 0);

// What a texel is made of; the baker lights it.
struct Surface {
    Rgb albedo{0.5f, 0.5f, 0.5f};
    float gloss = 0;         // 0 matte .. 1 mirror-like highlight
    Rgb emit{};              // light of its own, added after lighting
    float bump = 0;          // height for the baker's normal perturbation (0..1)
    float cavity = 1;        // 1 open, 0 deep in a groove (darkens the ambient)
};

// Patterns. (u, v) are in pattern units: one brick, tile or plate per unit.
Surface bricks(float u, float v, const Palette& p, float mortar, uint32_t seed);
Surface tiles(float u, float v, const Palette& p, float grout, uint32_t seed);
Surface panels(float u, float v, const Palette& p, uint32_t seed, bool rivets = true);
Surface stone(float u, float v, const Palette& p, uint32_t seed);
Surface metal(float u, float v, const Palette& p, uint32_t seed);          // brushed along u
Surface glass(float u, float v, Rgb tint, uint32_t seed);                  // for additive tubes
Surface grating(float u, float v, const Palette& p, float bar);             // a grid of bars, holes dark
// Emissive strips across v: `count` strips a unit, each `width` wide (0..1).
Surface strips(float u, float v, Rgb light, int count, float width, const Surface& base);
// Mountain rock painted by world position (x, y, z) and steepness (0 flat
// .. 1 a cliff): strata across the slopes, gullies running down them, scree
// below; `scale` is the size of its coarsest detail in world units (keep it
// to a few texels of the texture it is painted into).
Surface rock(float x, float y, float z, float steep, const Palette& p, float scale, uint32_t seed);
// Grime, rust and scratches laid over a surface; amount 0..1.
Surface wear(Surface s, float u, float v, float amount, uint32_t seed);
// A decal: a rectangle (u0, v0)-(u1, v1) of the pattern space with a stripe
// or chevron warning sign (kind 0 hazard stripes, 1 arrow, 2 a numbered plate).
Surface decal(Surface s, float u, float v, float u0, float v0, float u1, float v1, int kind, Rgb ink, Rgb ground);

// A whole 256 x 256 picture for glow materials: a radial glow, a halo with
// rays for lens flares, a soft band.
forge::Canvas haloPicture(Rgb core, Rgb rim, int rays, uint32_t seed);
// An environment picture (sphere map seen head-on): a studio with warm and
// cold softboxes over a dark floor, for environment-mapped metal.
forge::Canvas studioEnvironment(Rgb floor, Rgb sky, Rgb key, Rgb rim, uint32_t seed);

// An environment for an additive reflection over a texture (render type 8):
// black but for softboxes, strips and a faint horizon, so that a surface adds
// crisp highlights over its own texture and its grooves stay dark.
forge::Canvas highlightEnvironment(Rgb key, Rgb rim, Rgb horizon, uint32_t seed);

// A 256-colour palette for an RGB picture (median cut) and its pixels mapped
// onto it with a light ordered dither.
struct Indexed {
    std::array<uint8_t, 768> palette{};
    std::vector<uint8_t> pixels;
};
Indexed quantize(const forge::Canvas& c, bool dither = true);

}  // namespace paint
