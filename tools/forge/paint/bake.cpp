// bake.cpp: texel-space rasterisation of meshes and their lighting.
#include "tools/forge/paint/bake.h"

#include <algorithm>
#include <cmath>

namespace paint {
namespace {

using kit::Vec;

// Distance along the segment p -> q at which it first meets the occluder, or
// a negative value; `closest` gets the nearest approach (for soft edges).
float meet(const Occluder& o, Vec p, Vec q, float& closest) {
    const Vec d = q - p;
    const float len = kit::length(d);
    // A zero-length segment meets nothing.
    if (len <= 0) return -1;
    const Vec dir = d * (1.0f / len);
    // For a ball the centre is projected onto the segment, clamped to its ends; a hit returns that
    // nearest point's distance, and closest gets the miss measured in radii (radius floored at 1),
    // negative once the segment passes inside.
    if (o.isBall) {
        const Vec m = o.c - p;
        const float t = std::clamp(kit::dot(m, dir), 0.0f, len);
        const float dist = kit::length(m - dir * t);
        closest = std::min(closest, (dist - o.r) / std::max(1.0f, o.r));
        return dist < o.r ? t : -1;
    }
    // Slab test.
    float t0 = 0, t1 = len;
    const float pd[3] = {p.x, p.y, p.z}, dd[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {o.lo.x, o.lo.y, o.lo.z}, hi[3] = {o.hi.x, o.hi.y, o.hi.z};
    // Each axis cuts the segment's [t0, t1] down to its entry and exit; an axis the segment runs
    // parallel to only rejects when p lies outside that slab. t0 is 0 when p starts inside the
    // box, and closest is never touched for boxes.
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(dd[k]) < 1e-9f) {
            if (pd[k] < lo[k] || pd[k] > hi[k]) return -1;
            continue;
        }
        float a = (lo[k] - pd[k]) / dd[k], b = (hi[k] - pd[k]) / dd[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return -1;
    }
    return t0;
}

// Whether an occluder holds the point itself (its own object): it then casts
// nothing on it.
bool inside(const Occluder& o, Vec p) {
    // A ball gets a 2% margin and a box half a unit each way, so points on an object's own skin
    // still count as inside it.
    if (o.isBall) return kit::length(p - o.c) < o.r * 1.02f;
    const float e = 0.5f;
    return p.x >= o.lo.x - e && p.x <= o.hi.x + e && p.y >= o.lo.y - e && p.y <= o.hi.y + e && p.z >= o.lo.z - e && p.z <= o.hi.z + e;
}

// 1 - e^(-1.25x): 0 stays 0, 1 becomes about 0.71, and no brightness reaches 1.
float tone(float x) { return 1.0f - std::exp(-x * 1.25f); }

}  // namespace

Rgb lightAt(const Lighting& L, Vec p, Vec n, const Surface& s) {
    // Ambient from a sky above and a ground below, closed by cavities and occluders.
    float ao = s.cavity;
    // Each occluder not holding p multiplies ao down, weighted by how directly p's normal faces
    // it.
    for (const Occluder& o : L.occluders) {
        if (inside(o, p)) continue;
        Vec c = o.c;
        float r = o.r;
        if (!o.isBall) {
            // A box acts like a ball of radius 0.175 of its diagonal, placed at the box point
            // nearest p.
            c = {std::clamp(p.x, o.lo.x, o.hi.x), std::clamp(p.y, o.lo.y, o.hi.y), std::clamp(p.z, o.lo.z, o.hi.z)};
            r = 0.5f * kit::length(o.hi - o.lo) * 0.35f;
            const Vec toC = c - p;
            // d is floored at 1 so points on or near the box face don't divide by almost nothing.
            const float d = std::max(1.0f, kit::length(toC));
            const float k = std::max(0.0f, kit::dot(n, toC * (1.0f / d)));
            // A box darkens by at most half: diagonal 100 (r = 17.5) at d = 17.5 straight ahead
            // gives 0.5·0.5 = 0.25, leaving ao at 0.75.
            ao *= 1.0f - 0.5f * k * std::min(1.0f, r / (d + r));
            continue;
        }
        const Vec toC = c - p;
        const float d = std::max(1.0f, kit::length(toC));
        const float k = std::max(0.0f, kit::dot(n, toC * (1.0f / d)));
        // r²/d² scaled by facing, capped at 0.9 so each ball leaves at least 10%; r = 40 at d = 80
        // straight ahead takes 25%.
        ao *= 1.0f - std::min(0.9f, k * (r * r) / (d * d));
    }
    if (L.occlusion) ao *= std::clamp(L.occlusion(p, n), 0.0f, 1.0f);
    // The normal's z blends ground into sky: facing up gets sky, facing down ground, sideways half
    // of each.
    Rgb sum = mix(L.ground, L.sky, 0.5f + 0.5f * n.z) * ao;
    for (const Light& l : L.lights) {
        const Vec toL = l.pos - p;
        const float d = std::max(1e-3f, kit::length(toL));
        const Vec dir = toL * (1.0f / d);
        const float lambert = kit::dot(n, dir);
        // Wrap lighting reaches a little past the terminator: wrap runs from 0 at cosine -0.2 to 1
        // at cosine 1.
        if (lambert <= -0.2f) continue;
        const float wrap = std::max(0.0f, (lambert + 0.2f) / 1.2f);
        // The falloff halves at d = range and is a fifth at twice the range.
        const float fall = l.intensity / (1.0f + (d / l.range) * (d / l.range));
        float lit = 1.0f;
        if (L.shadows) {
            // The shadow ray starts half a unit off the surface along the normal so it doesn't
            // meet the skin p lies on.
            const Vec start = p + n * 0.5f;
            for (const Occluder& o : L.occluders) {
                if (inside(o, p)) continue;
                float closest = 1e9f;
                // A blocked ray keeps a quarter of the light. A ball missed narrowly gives a soft
                // edge: missing a radius-40 ball by 5 makes closest 0.125, so lit = 0.25 +
                // 0.75·0.5 = 0.625; boxes give hard edges only.
                if (meet(o, start, l.pos, closest) >= 0) lit = std::min(lit, 0.25f);
                else if (o.isBall) lit = std::min(lit, 0.25f + 0.75f * std::clamp(closest * 4.0f, 0.0f, 1.0f));
            }
        }
        // Occlusion also cuts direct light, down to 60% where ao is 0.
        sum = sum + l.color * (wrap * fall * lit * (0.6f + 0.4f * ao));
    }
    return sum;
}

Rgb shade(const Lighting& L, const Texel& t, const Surface& s) {
    const Rgb light = lightAt(L, t.p, t.n, s);
    // bump darkens by up to a fifth as it falls from 1 to 0.
    Rgb c = mul(s.albedo, light) * (0.8f + 0.2f * s.bump);
    // Glossy highlights, added over the colour.
    if (s.gloss > 0) {
        // Blinn highlight from each light in front of the surface, seen from L.eye; the exponent 6
        // + 90·gloss is 51 at gloss 0.5, a tighter spot for glossier surfaces.
        const Vec view = kit::normalize(L.eye - t.p);
        for (const Light& l : L.lights) {
            const Vec toL = l.pos - t.p;
            const float d = std::max(1e-3f, kit::length(toL));
            const Vec dir = toL * (1.0f / d);
            if (kit::dot(t.n, dir) <= 0) continue;
            const Vec h = kit::normalize(dir + view);
            const float fall = l.intensity / (1.0f + (d / l.range) * (d / l.range));
            const float highlight = std::pow(std::max(0.0f, kit::dot(t.n, h)), 6.0f + 90.0f * s.gloss) * s.gloss;
            // Highlights take mostly the light's colour with 30% of the albedo, and the same
            // distance falloff as diffuse light.
            c = c + mix(l.color, s.albedo, 0.3f) * (highlight * fall * 0.9f);
        }
    }
    // Exposure scales lit colour but not emission; both then pass the tone curve, so emitted light
    // also stays below 1.
    c = c * L.exposure + s.emit;
    return {tone(c.r), tone(c.g), tone(c.b)};
}

void Baker::bake(const kit::Mesh& m, const Lighting& L, const Painter& painter) {
    // covered is indexed with the canvas width, so it must hold at least w·h entries; its default
    // of 65536 matches the default 256×256 canvas.
    const int W = canvas.w, H = canvas.h;
    for (const kit::Tri& t : m.tri) {
        const uint32_t id[3] = {t.a, t.b, t.c};
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            // UV 0..1 spans texels 0..W-1, so u = 1 lands on the last column.
            x[k] = m.uv[id[k]].x * float(W - 1);
            y[k] = m.uv[id[k]].y * float(H - 1);
        }
        // Twice the signed area in texel space; either winding works because the weights divide by
        // it, and triangles flat in UV are skipped.
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-8f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]})))),
                  x1 = std::min(W - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]})))),
                  y1 = std::min(H - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const float fx = float(px), fy = float(py);
                float w0 = ((x[1] - fx) * (y[2] - fy) - (x[2] - fx) * (y[1] - fy)) / area;
                float w1 = ((x[2] - fx) * (y[0] - fy) - (x[0] - fx) * (y[2] - fy)) / area;
                float w2 = 1 - w0 - w1;
                // Texels just outside an edge (within half a texel) count too:
                // they are what the fills fetch along the island's border.
                const float tol = -0.6f / std::sqrt(std::fabs(area));
                // Dividing by sqrt(area) keeps the allowance near a fixed texel distance whatever
                // the triangle's size: doubled area 100 gives -0.06, 400 gives -0.03.
                if (w0 < tol || w1 < tol || w2 < tol) continue;
                const size_t at = size_t(py) * size_t(W) + size_t(px);
                const bool strict = w0 >= 0 && w1 >= 0 && w2 >= 0;
                // covered is 0 for empty, 1 for painted from just outside an edge, 2 for strictly
                // inside. A strict hit replaces an edge one, but nothing replaces a strict hit, so
                // where triangles overlap in UV the first drawn wins.
                if (covered[at] == 2 || (covered[at] == 1 && !strict)) continue;
                // Negative weights are clamped and renormalised so an edge texel takes a point on
                // the triangle: (1.03, -0.03, 0) becomes (1, 0, 0).
                w0 = std::max(w0, 0.0f);
                w1 = std::max(w1, 0.0f);
                w2 = std::max(w2, 0.0f);
                const float ws = w0 + w1 + w2;
                w0 /= ws;
                w1 /= ws;
                w2 /= ws;
                Texel tx;
                tx.p = m.pos[id[0]] * w0 + m.pos[id[1]] * w1 + m.pos[id[2]] * w2;
                tx.n = kit::normalize(m.nrm[id[0]] * w0 + m.nrm[id[1]] * w1 + m.nrm[id[2]] * w2);
                // u and v come from the texel position, which agrees with the mesh UVs at the
                // vertices.
                tx.u = fx / float(W - 1);
                tx.v = fy / float(H - 1);
                canvas.px[at] = shade(L, tx, painter(tx));
                covered[at] = strict ? 2 : 1;
            }
    }
}

void Baker::fill(kit::Rect r, const std::function<Rgb(float u, float v)>& f) {
    const int W = canvas.w, H = canvas.h;
    // Rectangle edges are truncated to texels; f gets u and v rescaled to 0..1 across the
    // rectangle, with a tiny floor on its size against division by zero.
    for (int py = std::max(0, int(r.v0 * float(H - 1))); py <= std::min(H - 1, int(r.v1 * float(H - 1))); ++py)
        for (int px = std::max(0, int(r.u0 * float(W - 1))); px <= std::min(W - 1, int(r.u1 * float(W - 1))); ++px) {
            const float u = float(px) / float(W - 1), v = float(py) / float(H - 1);
            canvas.px[size_t(py) * size_t(W) + size_t(px)] = f((u - r.u0) / std::max(1e-6f, r.u1 - r.u0),
                                                                (v - r.v0) / std::max(1e-6f, r.v1 - r.v0));
            // Marked strict, so later bakes leave these texels alone and finish spreads from them.
            covered[size_t(py) * size_t(W) + size_t(px)] = 2;
        }
}

void Baker::finish(int passes) {
    const int W = canvas.w, H = canvas.h;
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads only the previous state through the copies, so islands grow exactly one
        // texel per pass whatever the scan order; four passes make four-texel gutters.
        std::vector<uint8_t> next = covered;
        std::vector<Rgb> px = canvas.px;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t at = size_t(y) * size_t(W) + size_t(x);
                if (covered[at]) continue;
                Rgb sum{};
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = x + dx, qy = y + dy;
                        if (qx < 0 || qy < 0 || qx >= W || qy >= H) continue;
                        const size_t q = size_t(qy) * size_t(W) + size_t(qx);
                        if (covered[q]) { sum = sum + canvas.px[q]; ++n; }
                    }
                if (n) {
                    // An empty texel takes the mean of its covered 8-neighbours and is marked 1 so
                    // the next pass spreads from it.
                    px[at] = sum * (1.0f / float(n));
                    next[at] = 1;
                }
            }
        canvas.px = std::move(px);
        covered = std::move(next);
    }
}

}  // namespace paint
