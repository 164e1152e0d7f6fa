// geom.cpp: the modelling kit's shapes.
#include "tools/forge/kit/geom.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

namespace kit {

Mat rotX(float a) {
    // Right-handed rotation about x: a positive angle turns +y toward +z. The rows are stored as
    // r0, r1 and r2.
    const float c = std::cos(a), s = std::sin(a);
    return {{1, 0, 0}, {0, c, -s}, {0, s, c}};
}
Mat rotY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
}
Mat rotZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
}
Mat operator*(const Mat& a, const Mat& b) {
    // Each entry is one of a's rows dotted with a column of b, the usual matrix product; b's
    // columns are gathered first.
    const Vec c0{b.r0.x, b.r1.x, b.r2.x}, c1{b.r0.y, b.r1.y, b.r2.y}, c2{b.r0.z, b.r1.z, b.r2.z};
    return {{dot(a.r0, c0), dot(a.r0, c1), dot(a.r0, c2)},
            {dot(a.r1, c0), dot(a.r1, c1), dot(a.r1, c2)},
            {dot(a.r2, c0), dot(a.r2, c1), dot(a.r2, c2)}};
}
Mat aimZ(Vec dir) {
    // The local z follows dir and the local x is horizontal, perpendicular to world up. When dir
    // is nearly vertical that cross product vanishes and x falls back to world x. y = z × x
    // completes a right-handed basis.
    const Vec z = normalize(dir);
    Vec x = cross(Vec{0, 0, 1}, z);
    if (length(x) < 1e-4f) x = {1, 0, 0};
    x = normalize(x);
    const Vec y = cross(z, x);
    // Columns x, y, z: local axes onto world ones.
    return {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
}

Mat axisAngleRot(Vec axis, float angle) {
    const Vec a = normalize(axis);
    // Rodrigues' rotation formula in matrix form about the normalised axis, with t = 1 - cos.
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {{t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
            {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x},
            {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c}};
}

Mesh& Mesh::add(const Mesh& m) {
    // Appended triangles are offset by the vertex count from before the append. Example: if this
    // mesh has 8 vertices, m's triangle {0,1,2} becomes {8,9,10}. pos, nrm and uv stay parallel
    // only if both meshes kept them the same length.
    const uint32_t base = uint32_t(pos.size());
    pos.insert(pos.end(), m.pos.begin(), m.pos.end());
    nrm.insert(nrm.end(), m.nrm.begin(), m.nrm.end());
    uv.insert(uv.end(), m.uv.begin(), m.uv.end());
    for (Tri t : m.tri) tri.push_back({t.a + base, t.b + base, t.c + base});
    return *this;
}
Mesh& Mesh::move(Vec d) {
    // Only positions move; normals are unchanged.
    for (Vec& p : pos) p = p + d;
    return *this;
}
Mesh& Mesh::rotate(const Mat& r) {
    // Positions and normals turn about the origin, not about the mesh's centre.
    for (Vec& p : pos) p = r.apply(p);
    for (Vec& n : nrm) n = r.apply(n);
    return *this;
}
Mesh& Mesh::scale(Vec s) {
    for (Vec& p : pos) p = mul(p, s);
    // Normals transform by the inverse transpose: divide, then renormalise.
    for (Vec& n : nrm) n = normalize(Vec{n.x / s.x, n.y / s.y, n.z / s.z});
    // A negative product of the scale factors mirrors the mesh, as mirrorX's (-1, 1, 1) does.
    // Swapping two corners restores the outward winding.
    if (s.x * s.y * s.z < 0)
        for (Tri& t : tri) std::swap(t.b, t.c);
    return *this;
}
Mesh& Mesh::fitUv(Rect r) {
    // Maps existing 0..1 coordinates into the rectangle r.
    for (Vec2& t : uv) t = {r.u0 + (r.u1 - r.u0) * t.x, r.v0 + (r.v1 - r.v0) * t.y};
    return *this;
}
Mesh& Mesh::flip() {
    // Turns the mesh inside out: the winding reverses and the normals point the other way, so back
    // faces become front ones.
    for (Tri& t : tri) std::swap(t.b, t.c);
    for (Vec& n : nrm) n = -n;
    return *this;
}
Mesh& Mesh::planarUv() {
    Vec lo, hi;
    bounds(lo, hi);
    uv.resize(pos.size());
    for (size_t k = 0; k < pos.size(); ++k)
        uv[k] = {(pos[k].x - lo.x) / std::max(1e-6f, hi.x - lo.x), 1.0f - (pos[k].y - lo.y) / std::max(1e-6f, hi.y - lo.y)};
    return *this;
}
void Mesh::bounds(Vec& lo, Vec& hi) const {
    // An empty mesh leaves lo at 1e30 and hi at -1e30.
    lo = {1e30f, 1e30f, 1e30f};
    hi = {-1e30f, -1e30f, -1e30f};
    for (Vec p : pos) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
}
Vec Mesh::center() const {
    Vec lo, hi;
    bounds(lo, hi);
    return (lo + hi) * 0.5f;
}

Mesh& Mesh::smoothNormals() {
    std::vector<Vec> acc(pos.size());
    for (Tri t : tri) {
        // Unnormalised cross products are summed, so a larger face weighs more in its corners'
        // normals.
        const Vec n = cross(pos[t.b] - pos[t.a], pos[t.c] - pos[t.a]);   // area-weighted
        acc[t.a] = acc[t.a] + n;
        acc[t.b] = acc[t.b] + n;
        acc[t.c] = acc[t.c] + n;
    }
    // Vertices at one place (the seam of a lathe) share their normals unless
    // they meet at a crease.
    std::map<std::tuple<long, long, long>, std::vector<uint32_t>> at;
    // Positions are quantised to 1/256 of a unit. Example: 1.0 and 1.001 both round to 256 and are
    // grouped together, but two close points on either side of a rounding boundary are not.
    const auto key = [](Vec p) { return std::make_tuple(std::lround(p.x * 256), std::lround(p.y * 256), std::lround(p.z * 256)); };
    for (uint32_t i = 0; i < pos.size(); ++i) at[key(pos[i])].push_back(i);
    nrm.assign(pos.size(), {});
    for (const auto& [k, group] : at)
        for (uint32_t i : group) {
            Vec sum{};
            const Vec ni = normalize(acc[i]);
            for (uint32_t j : group)
                if (length(acc[j]) > 0 && dot(ni, normalize(acc[j])) > 0.7f) sum = sum + acc[j];
            nrm[i] = length(sum) > 0 ? normalize(sum) : ni;
        }
    return *this;
}

Mesh& Mesh::displace(const std::function<float(Vec, Vec)>& f) {
    if (nrm.size() != pos.size()) smoothNormals();
    // Each vertex moves along its normal by f(pos, nrm). Vertices sharing a place were given one
    // normal, so they move together and the seams stay closed; the normals are then rebuilt for
    // the new shape.
    for (size_t i = 0; i < pos.size(); ++i) pos[i] = pos[i] + nrm[i] * f(pos[i], nrm[i]);
    return smoothNormals();
}

namespace {

// Drops faces without area (the poles of a lathe, repeated profile points).
void dropDegenerate(Mesh& m) {
    Vec lo, hi;
    m.bounds(lo, hi);
    const float size = std::max(1e-3f, length(hi - lo));
    // The cross product's length is twice the area, so the threshold scales with the square of the
    // bounding diagonal. Example: a diagonal of 100 gives eps 0.01.
    const float eps = size * size * 1e-6f;
    std::vector<Tri> keep;
    for (Tri t : m.tri) {
        const Vec n = cross(m.pos[t.b] - m.pos[t.a], m.pos[t.c] - m.pos[t.a]);
        if (length(n) > eps) keep.push_back(t);
    }
    // Vertices of dropped faces stay in pos, unused.
    m.tri = std::move(keep);
}

// A grid of (nu + 1) x (nv + 1) vertices; cell (i, j) is two faces.
Mesh grid(int nu, int nv, const std::function<Vec(int, int)>& p, const std::function<Vec2(int, int)>& uv) {
    if (nu < 1 || nv < 1) throw std::invalid_argument("kit: a grid needs at least one cell each way");
    Mesh m;
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            m.pos.push_back(p(i, j));
            m.uv.push_back(uv(i, j));
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // Vertex (i, j) is at index j(nu+1)+i. Example: with nu 2, cell (1, 0) has a 1, b 2, c
            // 4 and d 5, giving faces {1,2,5} and {1,5,4}. With u along x and v along y, both
            // faces point toward +z.
            const uint32_t a = uint32_t(j * (nu + 1) + i), b = a + 1, c = a + uint32_t(nu + 1), d = c + 1;
            m.tri.push_back({a, b, d});
            m.tri.push_back({a, d, c});
        }
    dropDegenerate(m);
    m.smoothNormals();
    return m;
}

// Cumulative lengths of a polyline, scaled to end at 1.
std::vector<float> arcParams(const std::vector<Vec>& pts) {
    std::vector<float> s(pts.size(), 0.0f);
    for (size_t k = 1; k < pts.size(); ++k) s[k] = s[k - 1] + length(pts[k] - pts[k - 1]);
    const float total = s.empty() ? 0 : s.back();
    // Example: points at distances 0, 3 and 4 along a line give 0, 0.75 and 1. Coincident points
    // give all zeros.
    for (float& v : s) v = total > 0 ? v / total : 0;
    return s;
}

}  // namespace

Mesh surface(int nu, int nv, const std::function<Vec(float, float)>& f, bool wrapU) {
    // Both ends of u and v are included (0 and 1), and the texture coordinates equal those
    // parameters.
    Mesh m = grid(nu, nv, [&](int i, int j) { return f(float(i) / float(nu), float(j) / float(nv)); },
                  [&](int i, int j) { return Vec2{float(i) / float(nu), float(j) / float(nv)}; });
    (void)wrapU;   // the seam's vertices share a place, and smoothNormals joins them
    return m;
}

Mesh lathe(const std::vector<Vec2>& profile, int segments, float turn) {
    if (profile.size() < 2) throw std::invalid_argument("kit: a lathe profile needs two points");
    std::vector<Vec> pts;
    for (Vec2 p : profile) pts.push_back({p.x, 0, p.y});
    const std::vector<float> v = arcParams(pts);
    const int nv = int(profile.size()) - 1;
    // The profile's x is the radius and its y the height. turn is a share of a full turn. v comes
    // from arc length so texture does not stretch where profile points are spaced unevenly, and
    // the first point gets v 1. Profile points with x 0 collapse into poles, whose faces grid
    // drops.
    return grid(segments, nv,
                [&](int i, int j) {
                    const float a = float(i) / float(segments) * turn * 2 * kPi;
                    const Vec2 p = profile[size_t(j)];
                    return Vec{p.x * std::cos(a), p.x * std::sin(a), p.y};
                },
                [&](int i, int j) { return Vec2{float(i) / float(segments), 1.0f - v[size_t(j)]}; });
}

namespace {

// Ear clipping of a simple counter-clockwise polygon: triangles as index triples.
std::vector<Tri> triangulate(const std::vector<Vec2>& poly) {
    std::vector<uint32_t> idx(poly.size());
    for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::vector<Tri> out;
    const auto crossz = [](Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    int guard = 0;
    while (idx.size() > 3 && guard++ < 10000) {
        bool clipped = false;
        for (size_t k = 0; k < idx.size(); ++k) {
            const uint32_t ia = idx[(k + idx.size() - 1) % idx.size()], ib = idx[k], ic = idx[(k + 1) % idx.size()];
            const Vec2 a = poly[ia], b = poly[ib], c = poly[ic];
            // Only convex corners of a counter-clockwise polygon can be ears.
            if (crossz(a, b, c) <= 0) continue;
            bool inside = false;
            for (uint32_t o : idx) {
                if (o == ia || o == ib || o == ic) continue;
                const Vec2 p = poly[o];
                // Any other remaining vertex inside or on the candidate triangle blocks it.
                if (crossz(a, b, p) >= 0 && crossz(b, c, p) >= 0 && crossz(c, a, p) >= 0) { inside = true; break; }
            }
            if (inside) continue;
            out.push_back({ia, ib, ic});
            idx.erase(idx.begin() + long(k));
            clipped = true;
            break;
        }
        // If no ear is found, as with a clockwise or self-crossing outline, the loop stops. The
        // leftover polygon then gets no triangles unless exactly three corners remain.
        if (!clipped) break;
    }
    if (idx.size() == 3) out.push_back({idx[0], idx[1], idx[2]});
    return out;
}

}  // namespace

Mesh extrude(const std::vector<Vec2>& outline, float depth) {
    const int n = int(outline.size());
    if (n < 3) throw std::invalid_argument("kit: an outline needs three points");
    std::vector<Vec> loop;
    for (Vec2 p : outline) loop.push_back({p.x, p.y, 0});
    loop.push_back(loop.front());
    const std::vector<float> s = arcParams(loop);
    // Column n wraps back to the first point to close the wall. u runs by arc length round the
    // outline and v spans 0.75 (at z 0) to 0 (at depth). A counter-clockwise outline makes the
    // walls face out.
    Mesh m = grid(n, 1, [&](int i, int j) { const Vec2 p = outline[size_t(i % n)]; return Vec{p.x, p.y, j ? depth : 0.0f}; },
                  [&](int i, int j) { return Vec2{s[size_t(i)], j ? 0.0f : 0.75f}; });
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (Vec2 p : outline) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    const std::vector<Tri> caps = triangulate(outline);
    for (int side = 0; side < 2; ++side) {
        Mesh cap;
        for (Vec2 p : outline) {
            cap.pos.push_back({p.x, p.y, side ? depth : 0.0f});
            cap.nrm.push_back({0, 0, side ? 1.0f : -1.0f});
            const float cu = (p.x - lo.x) / std::max(1e-6f, hi.x - lo.x), cv = (p.y - lo.y) / std::max(1e-6f, hi.y - lo.y);
            // The caps get their own vertices with flat normals, so their rims stay sharp. They
            // fill the top quarter of the texture: the z-0 cap on the left half and the depth cap
            // on the right.
            cap.uv.push_back({0.5f * float(side) + 0.5f * cu, 0.75f + 0.25f * cv});
        }
        // The z-0 cap faces -z, so its winding is reversed.
        for (Tri t : caps) cap.tri.push_back(side ? t : Tri{t.a, t.c, t.b});
        m.add(cap);
    }
    return m;
}

std::vector<Vec2> circleSection(float r, int n) {
    std::vector<Vec2> s;
    for (int k = 0; k < n; ++k) {
        // Points run counter-clockwise from +x, and the first one is not repeated.
        const float a = float(k) / float(n) * 2 * kPi;
        s.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return s;
}

Mesh sweep(const std::vector<Vec2>& section, const std::vector<Vec>& path, const std::function<float(float)>& scale,
           bool closedPath) {
    if (section.size() < 3 || path.size() < 2) throw std::invalid_argument("kit: a sweep needs a section and a path");
    std::vector<Vec> pts = path;
    if (closedPath) pts.push_back(path.front());
    const std::vector<float> t = arcParams(pts);
    const int ns = int(section.size()), np = int(pts.size());
    // A frame at every path point carried along the path (no sudden twist).
    std::vector<Vec> tang(static_cast<size_t>(np)), side(static_cast<size_t>(np)), up(static_cast<size_t>(np));
    for (int k = 0; k < np; ++k) {
        Vec d;
        // Tangents use central differences. A closed path wraps over its np - 1 distinct points,
        // since the last point repeats the first.
        if (closedPath) d = pts[size_t((k + 1) % (np - 1))] - pts[size_t((k + np - 2) % (np - 1))];
        else d = pts[size_t(std::min(k + 1, np - 1))] - pts[size_t(std::max(k - 1, 0))];
        tang[size_t(k)] = normalize(d);
    }
    // World z seeds the first frame unless the path starts nearly vertical. Each later side vector
    // comes from the previous up, so the frame turns as little as it can.
    Vec ref = std::fabs(tang[0].z) < 0.9f ? Vec{0, 0, 1} : Vec{1, 0, 0};
    for (int k = 0; k < np; ++k) {
        const Vec s = normalize(cross(tang[size_t(k)], ref));
        up[size_t(k)] = normalize(cross(s, tang[size_t(k)]));
        side[size_t(k)] = s;
        ref = up[size_t(k)];
    }
    if (closedPath) {
        // The carried frame comes back turned about the path: spread that
        // twist along the path so the last ring meets the first.
        const Vec t0 = tang[0], u0 = up[0], ue = up[size_t(np - 1)];
        // The twist is the signed angle from the last up to the first up, about the first tangent.
        // Example: 8 segments with a twist of 0.4 give each ring 0.05 radians more than the one
        // before.
        const float twist = std::atan2(dot(cross(ue, u0), t0), dot(ue, u0));
        for (int k = 0; k < np; ++k) {
            const Mat r = axisAngleRot(tang[size_t(k)], twist * float(k) / float(np - 1));
            side[size_t(k)] = r.apply(side[size_t(k)]);
            up[size_t(k)] = r.apply(up[size_t(k)]);
        }
        side[size_t(np - 1)] = side[0];
        up[size_t(np - 1)] = up[0];
    }
    // The section runs counter-clockwise in (side, up); seen along the path
    // that is clockwise, so u runs around it backwards to face out.
    std::vector<Vec> sec;
    for (Vec2 p : section) sec.push_back({p.x, p.y, 0});
    sec.push_back(sec.front());
    const std::vector<float> su = arcParams(sec);
    return grid(ns, np - 1,
                [&](int i, int j) {
                    // (ns - i) % ns walks the section backwards, so i 0 and i ns both land on its
                    // first point.
                    const Vec2 p = section[size_t((ns - i) % ns)];
                    // scale receives the path's arc-length parameter in 0..1; without a scale
                    // function every ring has size 1.
                    const float k = scale ? scale(t[size_t(j)]) : 1.0f;
                    return pts[size_t(j)] + side[size_t(j)] * (p.x * k) + up[size_t(j)] * (p.y * k);
                },
                [&](int i, int j) { return Vec2{1.0f - su[size_t((ns - i))], t[size_t(j)]}; });
}

Mesh heightfield(int nx, int ny, Vec2 lo, Vec2 hi, const std::function<float(float, float)>& height) {
    return grid(nx, ny,
                [&](int i, int j) {
                    const float x = lo.x + (hi.x - lo.x) * float(i) / float(nx), y = lo.y + (hi.y - lo.y) * float(j) / float(ny);
                    // Without a height function the grid is flat at z 0. v is flipped so that hi.y
                    // gets v 0.
                    return Vec{x, y, height ? height(x, y) : 0.0f};
                },
                [&](int i, int j) { return Vec2{float(i) / float(nx), 1.0f - float(j) / float(ny)}; });
}

// sx and sy are half sizes: the quad spans -sx..sx and -sy..sy.
Mesh quad(float sx, float sy, int nx, int ny) { return heightfield(nx, ny, {-sx, -sy}, {sx, sy}, nullptr); }

Mesh bevelBox(Vec s, float b) {
    // s holds half sizes. The bevel is capped at 0.49 of each one so the inner box keeps a
    // positive size.
    b = std::min({b, s.x * 0.49f, s.y * 0.49f, s.z * 0.49f});
    const Vec in{s.x - b, s.y - b, s.z - b};
    Mesh m;
    // Face f: its normal axis, the two in-plane axes (right-handed with the normal).
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    for (int f = 0; f < 6; ++f) {
        // For faces facing -axis the u and v axes trade places.
        const int na = axes[f][0], ua = f % 2 == 0 ? axes[f][1] : axes[f][2], va = f % 2 == 0 ? axes[f][2] : axes[f][1];
        const float sign = f % 2 == 0 ? 1.0f : -1.0f;
        // Faces 0, 2, 4 face +axis, 1, 3, 5 -axis; for the latter, u and v trade
        // places so the grid still turns outward.
        const auto get = [](Vec v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; };
        const auto set = [](Vec& v, int a, float x) { (a == 0 ? v.x : a == 1 ? v.y : v.z) = x; };
        const float cu[4] = {-1, -1, 1, 1}, cv[4] = {-1, -1, 1, 1};
        Mesh face = grid(3, 3,
                         [&](int i, int j) {
                             Vec d{}, p{};
                             set(d, na, sign);
                             set(p, na, get(in, na) * sign);
                             const float iu = get(in, ua), iv = get(in, va);
                             set(p, ua, (i == 0 || i == 3) ? cu[i] * iu : (i == 1 ? -iu : iu));
                             set(p, va, (j == 0 || j == 3) ? cv[j] * iv : (j == 1 ? -iv : iv));
                             if (i == 0 || i == 3) set(d, ua, cu[i]);
                             if (j == 0 || j == 3) set(d, va, cv[j]);
                             // Columns and rows 1 and 2 lie on the flat face at ±in. Columns and
                             // rows 0 and 3 are pushed out by b along the mixed direction d,
                             // giving a chamfer whose points match the neighbouring face's. With b
                             // 0 those cells have no area and grid drops them, which leaves a
                             // plain box.
                             return p + normalize(d) * b;
                         },
                         [&](int i, int j) {
                             // Texel positions proportional to the face's size, in its cell of a 3 x 2 layout.
                             const float eu = get(s, ua), ev = get(s, va);
                             const float pu = i == 0 ? 0 : i == 3 ? 1 : (i == 1 ? b : 2 * eu - b) / (2 * eu);
                             const float pv = j == 0 ? 0 : j == 3 ? 1 : (j == 1 ? b : 2 * ev - b) / (2 * ev);
                             const float cellU = float(f % 3) / 3.0f, cellV = float(f / 3) / 2.0f;
                             // Face f takes column f % 3 and row f / 3 of a 3 x 2 atlas, with a 2%
                             // margin. The bevel strips get b / (2e) of the cell, and v is
                             // flipped.
                             return Vec2{cellU + (0.02f + 0.96f * pu) / 3.0f, cellV + (0.02f + 0.96f * (1 - pv)) / 2.0f};
                         });
        // Make sure the face looks out (the axis order above decides it).
        const Tri t = face.tri.front();
        const Vec n = cross(face.pos[t.b] - face.pos[t.a], face.pos[t.c] - face.pos[t.a]);
        Vec out{};
        set(out, na, sign);
        // The test uses the first face that survived, since with b 0 the corner cells were
        // dropped. Each face gets its normals from its own grid only, so the edges stay hard.
        if (dot(n, out) < 0) {
            for (Tri& q : face.tri) std::swap(q.b, q.c);
            for (Vec& q : face.nrm) q = -q;
        }
        m.add(face);
    }
    return m;
}

Mesh box(Vec s) { return bevelBox(s, 0.0f); }

Mesh sphere(float r, int nu, int nv) {
    Mesh m = grid(nu, nv,
                  [&](int i, int j) {
                      // Latitude b runs from -π/2 at j 0 to +π/2, and longitude a wraps round
                      // once; the pole rows collapse and their faces are dropped.
                      const float a = float(i) / float(nu) * 2 * kPi, b = (float(j) / float(nv) - 0.5f) * kPi;
                      return Vec{r * std::cos(b) * std::cos(a), r * std::cos(b) * std::sin(a), r * std::sin(b)};
                  },
                  [&](int i, int j) { return Vec2{float(i) / float(nu), 1.0f - float(j) / float(nv)}; });
    // Normals are reset to exact radial directions, replacing the averaged ones.
    for (size_t k = 0; k < m.pos.size(); ++k) m.nrm[k] = normalize(m.pos[k]);
    return m;
}

Mesh cylinder(float r, float h, int n, bool caps, int rows) {
    std::vector<Vec2> side;
    // The side wall has rows + 1 points at radius r, and rows below 1 count as 1.
    for (int k = 0; k <= std::max(1, rows); ++k) side.push_back({r, h * float(k) / float(std::max(1, rows))});
    if (!caps) return lathe(side, n);
    // The centre points close the ends as discs. The repeated rim points make zero-length profile
    // steps whose faces are dropped, so cap and side vertices stay separate; smoothNormals' angle
    // test then keeps the rims sharp.
    std::vector<Vec2> p = {{0, 0}, {r, 0}};
    p.insert(p.end(), side.begin(), side.end());
    p.push_back({r, h});
    p.push_back({0, h});
    return lathe(p, n);
}

Mesh torus(float R, float r, int nu, int nv) {
    return grid(nu, nv,
                [&](int i, int j) {
                    const float a = float(i) / float(nu) * 2 * kPi, b = float(j) / float(nv) * 2 * kPi;
                    // R is the ring's radius and r the tube's. Both directions wrap, and the seams
                    // are joined by smoothNormals.
                    return Vec{(R + r * std::cos(b)) * std::cos(a), (R + r * std::cos(b)) * std::sin(a), r * std::sin(b)};
                },
                [&](int i, int j) { return Vec2{float(i) / float(nu), float(j) / float(nv)}; });
}

Mesh holedQuad(float sx, float sy, float r, int perSide, int rings) {
    if (r <= 0 || r >= sx || r >= sy) throw std::invalid_argument("kit: a hole must lie inside its rectangle");
    // The edge walked counter-clockwise from the lower right corner, each
    // side in perSide steps so that the corners are vertices.
    const Vec2 corner[5] = {{sx, -sy}, {sx, sy}, {-sx, sy}, {-sx, -sy}, {sx, -sy}};
    const int n = 4 * perSide;
    const auto edge = [&](int i) {
        // side is capped at 3, so i = n lands on corner[4], the starting corner, and the loop
        // closes. Example: with perSide 4, i 4 is the upper right corner.
        const int side = std::min(i / perSide, 3), k = i - side * perSide;
        const float t = float(k) / float(perSide);
        const Vec2 a = corner[side], b = corner[side + 1];
        return Vec{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0};
    };
    Mesh m = grid(n, rings,
                  [&](int i, int j) {
                      const Vec o = edge(i), in = normalize(o) * r;
                      // Each column runs from the hole's rim, at radius r in the edge point's
                      // direction, out to the edge point, over `rings` rows.
                      return lerp(in, o, float(j) / float(rings));
                  },
                  [&](int i, int j) {
                      const Vec o = edge(i), in = normalize(o) * r, p = lerp(in, o, float(j) / float(rings));
                      // The rectangle maps onto 0..1 with y flipped, matching the positions' own
                      // layout.
                      return Vec2{0.5f + 0.5f * p.x / sx, 0.5f - 0.5f * p.y / sy};
                  });
    // The walk turns about +z: the grid's faces look down; turn them up.
    for (Tri& t : m.tri) std::swap(t.b, t.c);
    return m.smoothNormals();
}

Mesh subdivide(const Mesh& src, int n, float sphereRadius) {
    Mesh m = src;
    for (int level = 0; level < n; ++level) {
        // Midpoints are keyed per level by their sorted edge, so the two faces sharing an edge
        // reuse one new vertex. Example: an icosahedron's 12 vertices, 30 edges and 20 faces
        // become 42 vertices and 80 faces.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
        const auto midpoint = [&](uint32_t a, uint32_t b) {
            const auto k = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(k);
            if (it != mid.end()) return it->second;
            Vec p = (m.pos[a] + m.pos[b]) * 0.5f;
            if (sphereRadius > 0) p = normalize(p) * sphereRadius;
            m.pos.push_back(p);
            m.uv.push_back({(m.uv[a].x + m.uv[b].x) * 0.5f, (m.uv[a].y + m.uv[b].y) * 0.5f});
            // New uv and normal entries index the source's arrays, so src needs one uv and one
            // normal for each position.
            m.nrm.push_back(normalize(m.nrm[a] + m.nrm[b]));
            const uint32_t i = uint32_t(m.pos.size() - 1);
            mid.emplace(k, i);
            return i;
        };
        std::vector<Tri> out;
        for (Tri t : m.tri) {
            const uint32_t ab = midpoint(t.a, t.b), bc = midpoint(t.b, t.c), ca = midpoint(t.c, t.a);
            out.push_back({t.a, ab, ca});
            out.push_back({ab, t.b, bc});
            out.push_back({ca, bc, t.c});
            out.push_back({ab, bc, ca});
        }
        m.tri = std::move(out);
    }
    if (sphereRadius > 0)
        for (size_t k = 0; k < m.pos.size(); ++k) m.nrm[k] = normalize(m.pos[k]);
    else
        m.smoothNormals();
    return m;
}

std::vector<Mesh> split(const Mesh& m, int n, const std::function<int(Vec)>& pieceOf) {
    std::vector<Mesh> out(size_t(std::max(n, 0)));
    std::vector<std::map<uint32_t, uint32_t>> index(out.size());
    for (Tri t : m.tri) {
        // A face goes to the piece its centroid falls in.
        const int k = pieceOf((m.pos[t.a] + m.pos[t.b] + m.pos[t.c]) * (1.0f / 3.0f));
        if (k < 0 || k >= n) throw std::out_of_range("kit: a face belongs to no piece");
        Mesh& piece = out[size_t(k)];
        const auto take = [&](uint32_t v) {
            // Each piece copies only the vertices its faces use, renumbered in the order first
            // met. A vertex shared by faces of two pieces is copied into both.
            const auto [it, fresh] = index[size_t(k)].emplace(v, uint32_t(piece.pos.size()));
            if (fresh) {
                piece.pos.push_back(m.pos[v]);
                piece.nrm.push_back(m.nrm[v]);
                piece.uv.push_back(m.uv[v]);
            }
            return it->second;
        };
        piece.tri.push_back({take(t.a), take(t.b), take(t.c)});
    }
    return out;
}

Mesh array(const Mesh& m, int n, Vec step) {
    Mesh out;
    // Copy i is moved by i × step, so the first copy stays in place.
    for (int i = 0; i < n; ++i) out.add(Mesh(m).move(step * float(i)));
    return out;
}

Mesh ring(const Mesh& m, int n, float radius, float startAngle) {
    Mesh out;
    // Each copy moves out along +x and then turns about z, so copies sit at equal steps of 2π/n
    // from startAngle and turn with their position.
    for (int i = 0; i < n; ++i) out.add(Mesh(m).move({radius, 0, 0}).rotate(rotZ(startAngle + float(i) * 2 * kPi / float(n))));
    return out;
}

Mesh mirrorX(const Mesh& m) {
    Mesh out = m;
    // scale's negative factor fixes the winding of the mirrored half. Points on x = 0 end up
    // twice, and smoothNormals can later join them.
    out.add(Mesh(m).scale({-1, 1, 1}));
    return out;
}
Mesh mirrorY(const Mesh& m) {
    Mesh out = m;
    // Points on y = 0 end up twice, as in mirrorX.
    out.add(Mesh(m).scale({1, -1, 1}));
    return out;
}

}  // namespace kit
