// march.h: a small ray-marcher of signed-distance shapes for the forge's
// illustrations: a camera, sun and point lights, soft shadows, ambient
// occlusion, distance fog, a sky, and a glow gathered near emissive shapes.
// Everything is single-threaded and deterministic; march steps are bounded so a
// 320 x 240 picture takes well under a second.
#pragma once
#include "tools/forge/paint.h"

#include <cmath>
#include <functional>
#include <vector>

namespace forge::ill {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) { const float l = length(a); return l > 0 ? a * (1.0f / l) : a; }
inline V3 vabs(V3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
inline V3 vmax(V3 a, float m) { return {std::fmax(a.x, m), std::fmax(a.y, m), std::fmax(a.z, m)}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// Rotations about the axes (radians).
V3 rotX(V3 p, float a);
V3 rotY(V3 p, float a);
V3 rotZ(V3 p, float a);

// Distance primitives, centred at the origin.
float sdSphere(V3 p, float r);
float sdBox(V3 p, V3 half);
float sdRoundBox(V3 p, V3 half, float r);
float sdCapsule(V3 p, V3 a, V3 b, float r);
float sdTorus(V3 p, float major, float minor);          // in the xz plane
float sdCylinder(V3 p, float r, float halfHeight);       // along y
float sdEllipsoid(V3 p, V3 radii);                       // approximate
float smin(float a, float b, float k);                   // smooth union
float smax(float a, float b, float k);                   // smooth intersection

// What the scene says at a point: the distance and the material there.
struct Sample {
    float d;
    int material;
};
using SceneFn = std::function<Sample(V3)>;

struct Material {
    Rgb albedo{0.6f, 0.6f, 0.6f};
    Rgb emit{};                  // light of its own
    Rgb glow{};                  // halo gathered by rays passing near it
    float specular = 0.2f;       // strength of the sun's highlight
    float shininess = 24.0f;
    float reflect = 0.0f;        // share of the sky seen in the mirror direction
};

struct PointLight {
    V3 pos;
    Rgb color;
    float range = 10;            // falls to a quarter at this distance
};

// A function of the surface: lets a material vary over its points (windows in
// a wall, stripes); returns the albedo and may add to the emission.
using SurfaceFn = std::function<void(int material, V3 p, V3 n, Rgb& albedo, Rgb& emit)>;

struct View {
    V3 eye{0, 1, -5}, target{0, 0, 0};
    float fov = 50;              // vertical, degrees
    float roll = 0;              // radians
    std::vector<Material> materials;
    V3 sunDir = normalize(V3{0.5f, 0.8f, -0.4f});   // towards the sun
    Rgb sun{1, 0.95f, 0.85f};
    Rgb ambient{0.12f, 0.14f, 0.2f};
    std::vector<PointLight> lights;
    std::function<Rgb(V3 dir)> sky;                 // background; black when empty
    Rgb fog{};
    float fogDensity = 0;        // per unit of distance
    float maxDist = 60;
    int maxSteps = 90;
    int shadowSteps = 28;
    float shadowSoftness = 10;   // larger is harder
    bool shadows = true;
    bool occlusion = true;
    SurfaceFn surface;
};

// Renders the scene into the whole canvas (or the rectangle given), replacing
// what was there; where the ray escapes it takes the sky.
void march(Canvas& c, const SceneFn& scene, const View& v, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);

}  // namespace forge::ill
