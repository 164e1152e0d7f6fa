// geom.h: the modelling kit's shapes. A scene is built from small meshes made
// by a few generators and combined with transforms, arrays and mirrors.
//
// Axes are those of the 3DS file: x right, y forward (into the set), z up.
// Triangles turn counter-clockwise seen from outside (their normal
// (b - a) x (c - a) points out): that is the side the engine draws.
// Every generator gives its mesh a UV layout of its own in 0..1 that covers the
// surface once without overlap, so that light can be baked into it; a scene
// then places the layout in a rectangle of a texture atlas (Mesh::fitUv).
//
//   using namespace kit;
//   Mesh vase = lathe({{0, 0}, {20, 5}, {12, 40}, {16, 60}}, 24);   // (radius, height) profile
//   Mesh beam = bevelBox({100, 8, 8}, 1.5f).move({0, 0, 60});
//   Mesh path = sweep(circleSection(3, 8), {{0,0,0}, {50,0,20}, {80,40,20}});
//   Mesh ground = heightfield(32, 32, {-400, -400}, {400, 400}, [](float x, float y) { return 10 * std::sin(x / 50); });
//   Mesh posts = ring(cylinder(4, 80, 8), 12, 150);                   // 12 copies around the z axis
//   Mesh doorway = holedQuad(120, 100, 90);                            // a wall with a round opening
//   Mesh pair = mirrorX(wing);                                        // the wing and its mirror image
//   vase.fitUv({0, 0, 0.5f, 0.5f});                                   // the top-left quarter of its texture
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

constexpr float kPi = 3.14159265f;

struct Vec {
    float x = 0, y = 0, z = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator-(Vec a) { return {-a.x, -a.y, -a.z}; }
inline Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec operator*(float k, Vec a) { return a * k; }
inline Vec mul(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec a) { return std::sqrt(dot(a, a)); }
inline Vec normalize(Vec a) {
    const float l = length(a);
    return l > 0 ? a * (1.0f / l) : Vec{0, 0, 1};
}
inline Vec lerp(Vec a, Vec b, float t) { return a + (b - a) * t; }

struct Vec2 {
    float x = 0, y = 0;
};

// A rectangle of a texture in 0..1 (u to the right, v downwards in the image).
struct Rect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// A 3 x 3 rotation, rows.
struct Mat {
    Vec r0{1, 0, 0}, r1{0, 1, 0}, r2{0, 0, 1};
    Vec apply(Vec p) const { return {dot(r0, p), dot(r1, p), dot(r2, p)}; }
};
Mat rotX(float a);
Mat rotY(float a);
Mat rotZ(float a);
Mat operator*(const Mat& a, const Mat& b);
// Rotation about an axis through the origin by angle radians.
Mat axisAngleRot(Vec axis, float angle);
// The rotation that turns +z onto dir (and keeps x horizontal where it can).
Mat aimZ(Vec dir);

struct Tri {
    uint32_t a = 0, b = 0, c = 0;
};

struct Mesh {
    std::vector<Vec> pos;
    std::vector<Vec> nrm;         // unit vertex normals (smooth across shared vertices)
    std::vector<Vec2> uv;         // the mesh's own layout, 0..1
    std::vector<Tri> tri;

    size_t vertices() const { return pos.size(); }
    size_t faces() const { return tri.size(); }
    // Appends another mesh (its UVs unchanged).
    Mesh& add(const Mesh& m);
    Mesh& move(Vec d);
    Mesh& rotate(const Mat& r);
    Mesh& scale(Vec s);            // a negative factor mirrors: the winding is turned back
    // Squeezes the UV layout into r of a texture.
    Mesh& fitUv(Rect r);
    // Turns every face to look the other way (the inside of a room).
    Mesh& flip();
    // UVs from x and y over the mesh's own bounds (u along x, v down along
    // -y, as a heightfield lays them): for a piece cut out of a terrain.
    Mesh& planarUv();
    // Normals again from the faces (area-weighted average at each vertex).
    Mesh& smoothNormals();
    // Moves every vertex along its normal by f(position, normal).
    Mesh& displace(const std::function<float(Vec, Vec)>& f);
    Vec center() const;            // of the bounding box
    void bounds(Vec& lo, Vec& hi) const;
};

// A (nu x nv)-cell surface through f(u, v), u and v in 0..1; its UVs are (u, v).
// Give f so that df/du x df/dv points outwards. wrapU joins the u = 1 edge to
// u = 0 for the normals (a closed loop, like a lathe).
Mesh surface(int nu, int nv, const std::function<Vec(float, float)>& f, bool wrapU = false);
// A profile of (radius, height) points turned about the z axis; segments around.
// The profile goes from bottom to top for an outward-facing solid; a profile
// point of radius 0 closes that end.
Mesh lathe(const std::vector<Vec2>& profile, int segments, float turn = 1.0f);
// A closed outline (counter-clockwise in the xy plane) extruded along z from 0
// to depth, with both caps. UVs: the sides in the top 3/4, the caps below.
Mesh extrude(const std::vector<Vec2>& outline, float depth);
// A closed section (counter-clockwise, in the plane across the path) carried
// along a polyline path; scale(t) sizes it, t in 0..1 along the path.
Mesh sweep(const std::vector<Vec2>& section, const std::vector<Vec>& path,
           const std::function<float(float)>& scale = nullptr, bool closedPath = false);
// n points of a circle of radius r: a section for sweep.
std::vector<Vec2> circleSection(float r, int n);
// A terrain over the rectangle lo..hi of the xy plane, facing up.
Mesh heightfield(int nx, int ny, Vec2 lo, Vec2 hi, const std::function<float(float, float)>& height);
// A box of half-sizes s centred on the origin with edges bevelled by b;
// 26 faces of 9 quads each way (the bevels are flat strips).
Mesh bevelBox(Vec s, float b);
Mesh box(Vec s);                                    // plain, half-sizes s
Mesh sphere(float r, int nu = 16, int nv = 10);
// Along z, from 0 to h; its side in `rows` bands (smaller faces bend the
// affine fills' texture less where the camera comes close).
Mesh cylinder(float r, float h, int n = 16, bool caps = true, int rows = 1);
Mesh torus(float R, float r, int nu = 24, int nv = 8);            // in the xy plane
// A flat quad (two faces) of half-sizes sx, sy in the xy plane, facing +z.
Mesh quad(float sx, float sy, int nx = 1, int ny = 1);
// A flat rectangle of half-sizes sx, sy in the xy plane, facing +z, with a
// round hole of radius r (below both half-sizes) at its centre: a doorway
// in a wall. `rings` cells from the hole out to the edge, `perSide` along
// each side; its UVs are its x, y in the rectangle.
Mesh holedQuad(float sx, float sy, float r, int perSide = 8, int rings = 2);
// Splits every face into four (midpoints), n times; with sphereRadius > 0 the
// new points are pushed onto a sphere of that radius about the origin.
Mesh subdivide(const Mesh& m, int n, float sphereRadius = 0);

// The faces of m sorted into n pieces by pieceOf(the face's centroid), each
// piece with its own vertices (normals and UVs kept): a terrain cut into
// pieces that each get a texture of their own, lit alike across the cuts.
std::vector<Mesh> split(const Mesh& m, int n, const std::function<int(Vec)>& pieceOf);

// Copies of m at origin + i * step, i = 0..n-1.
Mesh array(const Mesh& m, int n, Vec step);
// n copies of m turned about the z axis, each moved out by radius along x first.
Mesh ring(const Mesh& m, int n, float radius, float startAngle = 0);
// m and its mirror image across the plane x = 0 (the mirror's winding fixed).
Mesh mirrorX(const Mesh& m);
Mesh mirrorY(const Mesh& m);

}  // namespace kit
