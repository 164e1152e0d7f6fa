// common.h: what the scene files share: the scene list, the visibility
// tracks, and the older simple scene builder (shapes written straight into a
// 3DS description with three shared textures) that the scenes not yet made
// with the modelling kit (tools/forge/kit) still use.
#pragma once
#include "formats/script_writer.h"
#include "formats/writer_3ds.h"
#include "tools/forge/dataset.h"
#include "tools/forge/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace forge {

// One function per scene, each in its own file.
void writeCreditsScene(Output& out);
void writeFanScene(Output& out);
void writeHeadsScene(Output& out);
void writeIncubatorScene(Output& out);
void writeEyeScene(Output& out);
void writeTunnelScene(Output& out);
void writeAccessScene(Output& out);
void writeFinalScene(Output& out);
void writeNouvoScene(Output& out);

namespace legacy {

constexpr float kPi = 3.14159265f;
using w3ds::Vec3;

// Collects everything into `sc`. Every shape helper ends in `mesh`, so every object gets its
// vertices placed at `at` and carries a single material.
struct Builder {
    w3ds::Scene sc;

    w3ds::Object& mesh(const std::string& name, const std::string& material, std::vector<Vec3> v,
                       std::vector<w3ds::Face> f, std::vector<std::array<float, 2>> uv, Vec3 at) {
        // Vertices are shifted by `at` before they are stored, so the mesh data sits in scene
        // coordinates rather than around its own origin.
        for (Vec3& p : v) { p.x += at.x; p.y += at.y; p.z += at.z; }
        w3ds::Object& o = sc.addMesh(name);
        o.mesh->vertices = std::move(v);
        o.mesh->faces = std::move(f);
        o.mesh->uv = std::move(uv);
        w3ds::MaterialGroup g;
        g.material = material;
        // One group lists every face index in order, so the whole mesh takes `material`.
        for (size_t i = 0; i < o.mesh->faces.size(); ++i) g.faces.push_back(uint16_t(i));
        o.mesh->groups.push_back(g);
        return o;
    }

    // A (nu x nv) parametric surface with wrapped seams, (u, v) in 0..1.
    w3ds::Object& surface(const std::string& name, const std::string& mat, int nu, int nv, Vec3 at,
                          const std::function<Vec3(float, float)>& f, float uvRepeat = 1) {
        std::vector<Vec3> v;
        std::vector<std::array<float, 2>> uv;
        std::vector<w3ds::Face> faces;
        // This builds a grid of (nu+1)·(nv+1) vertices. The seam column and row are repeated, not
        // shared, so they can carry UVs of 1 as well as 0. For example, nu=24 and nv=10 give 275
        // vertices and 480 faces.
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                const float u = float(i) / float(nu), w = float(j) / float(nv);
                v.push_back(f(u, w));
                uv.push_back({u * uvRepeat, w * uvRepeat});
            }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                // For the cell at (i, j), a is its corner, b the next vertex along u, c the vertex
                // one row up, and d the one diagonally opposite. Each cell is split into two
                // triangles along a–d.
                const uint16_t a = uint16_t(j * (nu + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nu + 1), d = uint16_t(c + 1);
                faces.push_back({a, b, d, 7});
                faces.push_back({a, d, c, 7});
            }
        return mesh(name, mat, v, faces, uv, at);
    }
    w3ds::Object& torus(const std::string& n, const std::string& m, float R, float r, Vec3 at, int nu = 24, int nv = 10) {
        return surface(n, m, nu, nv, at, [=](float u, float w) {
            // u sweeps round the main ring and w round the tube. A uvRepeat of 2 tiles the texture
            // twice each way.
            const float a = u * 2 * kPi, b = w * 2 * kPi;
            return Vec3{(R + r * std::cos(b)) * std::cos(a), (R + r * std::cos(b)) * std::sin(a), r * std::sin(b)};
        }, 2);
    }
    w3ds::Object& sphere(const std::string& n, const std::string& m, float r, Vec3 at, int nu = 16, int nv = 10) {
        return surface(n, m, nu, nv, at, [=](float u, float w) {
            // b runs from −π/2 to π/2, so the rows at w=0 and w=1 each collapse to a single pole
            // point.
            const float a = u * 2 * kPi, b = (w - 0.5f) * kPi;
            return Vec3{r * std::cos(b) * std::cos(a), r * std::cos(b) * std::sin(a), r * std::sin(b)};
        });
    }
    w3ds::Object& cylinder(const std::string& n, const std::string& m, float r, float h, Vec3 at, int nu = 16) {
        return surface(n, m, nu, 1, at, [=](float u, float w) {
            const float a = u * 2 * kPi;
            // With nv=1 there are only two rings, so the tube is open with no caps. It runs from
            // −h/2 to h/2 about `at`.
            return Vec3{r * std::cos(a), r * std::sin(a), (w - 0.5f) * h};
        });
    }
    w3ds::Object& box(const std::string& n, const std::string& m, Vec3 s, Vec3 at) {
        std::vector<Vec3> v;
        std::vector<std::array<float, 2>> uv;
        std::vector<w3ds::Face> f;
        // For each pair of opposite faces, this gives the axis set by k's first coordinate, the
        // axis set by its second, and the axis fixed at ±1. The odd face of a pair negates both
        // the fixed and the second coordinate, which mirrors its winding so it still faces out.
        const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
        for (int face = 0; face < 6; ++face) {
            const float sign = face % 2 ? -1.0f : 1.0f;
            for (int k = 0; k < 4; ++k) {
                float c[3];
                // k = 0..3 walks the square (−1,−1), (1,−1), (1,1), (−1,1). The result is scaled
                // by s, so `s` is a half-size and the box spans 2s on each axis.
                c[axes[face][0]] = (k == 1 || k == 2 ? 1.0f : -1.0f);
                c[axes[face][1]] = (k >= 2 ? 1.0f : -1.0f) * sign;
                c[axes[face][2]] = sign;
                v.push_back({c[0] * s.x, c[1] * s.y, c[2] * s.z});
                uv.push_back({k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f});
            }
            // Each face has its own four vertices, so every face gets a full 0..1 UV square and
            // hard edges.
            const uint16_t b = uint16_t(face * 4);
            f.push_back({b, uint16_t(b + 1), uint16_t(b + 2), 7});
            f.push_back({b, uint16_t(b + 2), uint16_t(b + 3), 7});
        }
        return mesh(n, m, v, f, uv, at);
    }

    // A spinning node for an object: one rotation key every `every` frames.
    void spin(const std::string& name, Vec3 at, Vec3 axis, float degreesPerFrame, int every = 20) {
        // The node gets a single position key at the default frame.
        w3ds::Node& n = sc.addNode(w3ds::NODE_OBJECT, name);
        w3ds::PositionKey p;
        p.value = at;
        n.position.push_back(p);
        // Keys fall on 0, every, 2·every, … up to sc.frames, so sc.frames must already be set. The
        // key at frame 0 has no turn, and each later key holds the same step rather than a running
        // total. For example, 0.5°/frame with every=20 gives 10°, about 0.1745 rad, per key.
        for (uint32_t f = 0; f <= sc.frames; f += uint32_t(every)) {
            w3ds::RotationKey r;
            r.frame = f;
            r.axis = axis;
            r.angle = f == 0 ? 0.0f : degreesPerFrame * float(every) * kPi / 180.0f;
            n.rotation.push_back(r);
        }
        w3ds::PositionKey s;
        // Scale is stored as a PositionKey holding a unit scale.
        s.value = {1, 1, 1};
        n.scale.push_back(s);
    }

    // A camera travelling through position(t) looking at target(t), t in 0..1.
    void camera(const std::function<Vec3(float)>& pos, const std::function<Vec3(float)>& target, float fov, int every = 40) {
        sc.addCamera("camera01", pos(0), target(0));
        sc.addNode(w3ds::NODE_CAMERA, "camera01");
        sc.addNode(w3ds::NODE_TARGET, "camera01");   // may move the nodes: take references after both adds
        w3ds::Node& c = sc.nodes[sc.nodes.size() - 2];
        w3ds::Node& t = sc.nodes[sc.nodes.size() - 1];
        // Frames are sampled every `every`, and the last one is clamped to sc.frames so a key
        // lands exactly on the end. For example, frames=100 and every=40 give keys at 0, 40, 80
        // and 100.
        for (uint32_t f = 0;; f += uint32_t(every)) {
            f = std::min(f, sc.frames);
            const float u = float(f) / float(sc.frames);
            w3ds::PositionKey p;
            p.frame = f;
            p.value = pos(u);
            c.position.push_back(p);
            // The same key is reused with the target's value, so the camera and target tracks
            // share their frames.
            p.value = target(u);
            t.position.push_back(p);
            if (f == sc.frames) break;
        }
        w3ds::ScalarKey fk;
        fk.value = fov;
        c.fov.push_back(fk);
        // A single default roll key.
        c.roll.push_back(w3ds::ScalarKey{});
    }
};

struct SceneFiles {
    std::string dir;        // "scenes\\vent\\"
    std::string file3ds, tex, track;   // names as the show gives them ("" track: NONE)
    // The scene's length in frames, which the Builder's `sc.frames` and its key loops rely on.
    uint32_t frames;
};

void finish(Output& out, const SceneFiles& f, Builder& b, const std::vector<script::Material>& mats,
            const std::vector<script::LensBlock>& lights = {}, bool fog = false);
script::Material mat(const std::string& name, int type, const std::string& file);
void addMaterials(Builder& b);
std::vector<script::Material> materials();

}  // namespace legacy
}  // namespace forge
