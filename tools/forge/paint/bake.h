// bake.h: light baked into textures. The engine does not shade textured
// faces, so each object's texture carries its light: for every texel the
// baker finds the surface point and normal that the object's UVs map onto it,
// asks the painter what the surface is made of there, and lights it with the
// scene's lights, a sky/ground ambient, soft occlusion and glossy highlights
// seen from where the camera mostly stands.
//
//   paint::Lighting L;
//   L.sky = paint::hex(0x203040); L.ground = paint::hex(0x100804);
//   L.lights.push_back({{0, -200, 300}, paint::hex(0xffd8a0), 1.4f, 600});
//   L.eye = {0, -400, 120};
//   L.occluders.push_back(paint::Occluder::ball({0, 0, 40}, 40));
//   paint::Baker b;                                   // a 256 x 256 canvas
//   b.bake(mesh, L, [&](const paint::Texel& t) { return paint::metal(t.u * 4, t.v, pal, 3); });
//   b.finish();                                       // fills the gutters round each UV island
//   forge::Canvas& picture = b.canvas;
#pragma once
#include "tools/forge/kit/geom.h"
#include "tools/forge/paint/texture.h"

#include <functional>
#include <vector>

namespace paint {

struct Light {
    kit::Vec pos;
    Rgb color{1, 1, 1};
    float intensity = 1;
    float range = 500;       // distance at which the light has fallen to half
};

// Something that shades what is near it: a ball or a box (lo..hi).
struct Occluder {
    bool isBall = true;
    kit::Vec c, lo, hi;
    float r = 0;
    static Occluder ball(kit::Vec c, float r) { return {true, c, {}, {}, r}; }
    static Occluder block(kit::Vec lo, kit::Vec hi) { return {false, (lo + hi) * 0.5f, lo, hi, 0}; }
};

struct Lighting {
    std::vector<Light> lights;
    Rgb sky{0.18f, 0.2f, 0.24f}, ground{0.06f, 0.05f, 0.04f};   // ambient from above and below
    kit::Vec eye{0, -400, 100};      // where the highlights are seen from
    std::vector<Occluder> occluders;
    // Extra occlusion of a point (1 open .. 0 closed), e.g. contact with a floor.
    std::function<float(kit::Vec p, kit::Vec n)> occlusion;
    float exposure = 1.0f;
    bool shadows = true;
};

// One texel's surface point: world position, unit normal, and its texture
// coordinates (0..1, v downwards).
struct Texel {
    kit::Vec p, n;
    float u = 0, v = 0;
};

using Painter = std::function<Surface(const Texel&)>;

// The light that reaches a surface point (before the surface colour).
Rgb lightAt(const Lighting& L, kit::Vec p, kit::Vec n, const Surface& s);
// A lit surface as it will be stored: colour with tone mapping.
Rgb shade(const Lighting& L, const Texel& t, const Surface& s);

struct Baker {
    forge::Canvas canvas{256, 256};
    std::vector<uint8_t> covered = std::vector<uint8_t>(65536, 0);
    // Lights and paints every texel the mesh's UVs cover.
    void bake(const kit::Mesh& m, const Lighting& L, const Painter& painter);
    // Paints a rectangle without geometry (a flat picture: a sign, a glow).
    void fill(kit::Rect r, const std::function<Rgb(float u, float v)>& f);
    // How far finish() spreads the islands, in texels: wider where a layout
    // leaves whole triangles uncovered (the closed pole of a lathe).
    int gutter = 4;
    // Spreads the island edges into uncovered texels so filtering and the
    // affine fills' rounding never fetch the background.
    void finish() { finish(gutter); }
    void finish(int passes);
};

}  // namespace paint
