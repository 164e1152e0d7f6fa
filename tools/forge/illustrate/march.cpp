// march.cpp: sphere tracing with bounded steps, shading with soft shadows,
// occlusion, fog and glow.
#include "tools/forge/illustrate/march.h"

#include <algorithm>

namespace forge::ill {

// With a positive angle, rotX turns y towards z: a quarter turn takes (0, 1, 0) to (0, 0, 1).
V3 rotX(V3 p, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
V3 rotY(V3 p, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
V3 rotZ(V3 p, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

float sdSphere(V3 p, float r) { return length(p) - r; }
// Outside the box this is the length of the positive part of q. Inside it is the largest negative
// component, the distance to the nearest face. With half (1, 1, 1) and p = (2, 0, 0), q = (1, -1,
// -1) and the result is 1.
float sdBox(V3 p, V3 half) {
    const V3 q = vabs(p) - half;
    return length(vmax(q, 0)) + std::fmin(std::fmax(q.x, std::fmax(q.y, q.z)), 0.0f);
}
// Shrinks the box by r and then inflates it by r, which rounds the edges while the faces stay at
// `half`.
float sdRoundBox(V3 p, V3 half, float r) { return sdBox(p, half - V3{r, r, r}) - r; }
float sdCapsule(V3 p, V3 a, V3 b, float r) {
    const V3 pa = p - a, ba = b - a;
    // h is the position of the nearest point along the segment, clamped to its ends. When a equals
    // b the 1e-8 floor gives h = 0, and the shape becomes a sphere at a.
    const float h = std::clamp(dot(pa, ba) / std::fmax(dot(ba, ba), 1e-8f), 0.0f, 1.0f);
    return length(pa - ba * h) - r;
}
float sdTorus(V3 p, float major, float minor) {
    // q is the distance in the xz plane from the ring of radius `major`; the tube of radius
    // `minor` is then measured around that ring.
    const float q = std::sqrt(p.x * p.x + p.z * p.z) - major;
    return std::sqrt(q * q + p.y * p.y) - minor;
}
float sdCylinder(V3 p, float r, float halfHeight) {
    const float dx = std::sqrt(p.x * p.x + p.z * p.z) - r, dy = std::fabs(p.y) - halfHeight;
    return std::fmin(std::fmax(dx, dy), 0.0f) + std::sqrt(std::fmax(dx, 0.0f) * std::fmax(dx, 0.0f) + std::fmax(dy, 0.0f) * std::fmax(dy, 0.0f));
}
float sdEllipsoid(V3 p, V3 r) {
    const float k0 = length(V3{p.x / r.x, p.y / r.y, p.z / r.z});
    const float k1 = length(V3{p.x / (r.x * r.x), p.y / (r.y * r.y), p.z / (r.z * r.z)});
    // k0 is 1 on the surface, and dividing by the gradient length k1 turns it into an approximate
    // distance. At the origin k1 is 0, so the result is minus the smallest radius.
    return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::fmin(r.x, std::fmin(r.y, r.z));
}
float smin(float a, float b, float k) {
    // Where |a - b| is at least k this is exactly min(a, b). Inside that band it dips below both,
    // by up to k/4 when a equals b. For example, a = b = 1 and k = 0.4 give h = 0.5 and 0.9.
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    return b + (a - b) * h - k * h * (1 - h);
}
float smax(float a, float b, float k) { return -smin(-a, -b, k); }

namespace {

// Four samples at the corners of a tetrahedron, weighted by their corner vectors, give the
// gradient direction with four scene calls.
V3 normalAt(const SceneFn& scene, V3 p) {
    const float e = 0.0015f;
    const V3 k0{1, -1, -1}, k1{-1, -1, 1}, k2{-1, 1, -1}, k3{1, 1, 1};
    const V3 n = k0 * scene(p + k0 * e).d + k1 * scene(p + k1 * e).d + k2 * scene(p + k2 * e).d + k3 * scene(p + k3 * e).d;
    return normalize(n);
}

float softShadow(const SceneFn& scene, V3 p, V3 dir, float maxT, const View& v) {
    // Starts 0.02 along the ray to leave the surface, and any near-hit means full shadow. res
    // keeps the smallest softness*h/t, a penumbra estimate. Steps are clamped to 0.02..0.6 so the
    // march keeps moving near surfaces but does not jump past thin ones.
    float res = 1, t = 0.02f;
    for (int i = 0; i < v.shadowSteps && t < maxT; ++i) {
        const float h = scene(p + dir * t).d;
        if (h < 0.0008f) return 0;
        res = std::fmin(res, v.shadowSoftness * h / t);
        t += std::clamp(h, 0.02f, 0.6f);
    }
    return std::clamp(res, 0.0f, 1.0f);
}

float occlusion(const SceneFn& scene, V3 p, V3 n) {
    float occ = 0, w = 1;
    for (int i = 1; i <= 4; ++i) {
        const float h = 0.06f * float(i);
        // Samples 4 points along the normal at 0.06, 0.12, 0.18 and 0.24, weighted 1, 0.6, 0.36
        // and 0.216. Each adds how much closer the scene is than the sample's own height. In open
        // space the differences are near 0, and the result is 1.
        occ += (h - scene(p + n * h).d) * w;
        w *= 0.6f;
    }
    return std::clamp(1.0f - 2.2f * occ, 0.0f, 1.0f);
}

Rgb shade(const SceneFn& scene, const View& v, V3 p, V3 rd, int mat) {
    // The material index is clamped into the table, so out-of-range indices take the first or last
    // entry.
    const Material& m = v.materials[size_t(std::clamp(mat, 0, int(v.materials.size()) - 1))];
    const V3 n = normalAt(scene, p);
    Rgb albedo = m.albedo, emit = m.emit;
    // The surface callback sees the material defaults and may replace them per point.
    if (v.surface) v.surface(mat, p, n, albedo, emit);
    const float ao = v.occlusion ? occlusion(scene, p, n) : 1.0f;
    // Lifts the shadow origin off the surface so that shadow rays do not hit the surface they
    // start from at once.
    const V3 q = p + n * 0.004f;
    // Sun: diffuse, a soft shadow and a highlight.
    const float ndl = std::fmax(0.0f, dot(n, v.sunDir));
    // Faces turned away from the sun get 0. With shadows off, faces that see the sun get 1.
    const float sh = (ndl > 0 && v.shadows) ? softShadow(scene, q, v.sunDir, 20, v) : (ndl > 0 ? 1.0f : 0.0f);
    // The half vector between the sun direction and the direction to the eye (-rd) drives the
    // highlight.
    const V3 hv = normalize(v.sunDir - rd);
    const float highlight = m.specular * std::pow(std::fmax(0.0f, dot(n, hv)), m.shininess) * sh;
    // Ambient from above, dimmer from below.
    const float up = 0.55f + 0.45f * n.y;
    Rgb light = v.ambient * (up * ao) + v.sun * (ndl * sh);
    Rgb extra = v.sun * highlight;
    for (const PointLight& l : v.lights) {
        const V3 tl = l.pos - p;
        const float d = length(tl);
        const V3 ld = tl * (1.0f / std::fmax(d, 1e-4f));
        const float k = std::fmax(0.0f, dot(n, ld));
        if (k <= 0) continue;
        // d = range gives 1/(1 + 3) = 0.25, and d = 0 gives 1.
        const float fall = 1.0f / (1.0f + 3.0f * (d / l.range) * (d / l.range));
        // The march stops short of the light, so a bulb drawn round it does
        // not shadow what it lights (nor band the falloff in rings).
        const float lsh = v.shadows ? softShadow(scene, q, ld, d - 0.25f, v) : 1.0f;
        light = light + l.color * (k * fall * lsh);
        const V3 h2 = normalize(ld - rd);
        extra = extra + l.color * (m.specular * std::pow(std::fmax(0.0f, dot(n, h2)), m.shininess) * fall * lsh);
    }
    Rgb col = albedo * light + extra + emit;
    if (m.reflect > 0 && v.sky) {
        const V3 r = rd - n * (2 * dot(rd, n));
        // Head-on (rd·n = -1) gives 0.35 of `reflect`, and grazing views give all of it. The term
        // is dimmed by occlusion.
        const float fres = m.reflect * (0.35f + 0.65f * std::pow(1.0f - std::fmax(0.0f, -dot(rd, n)), 3.0f));
        col = col + v.sky(r) * (fres * ao);
    }
    return col;
}

}  // namespace

void march(Canvas& c, const SceneFn& scene, const View& v, int x0, int y0, int x1, int y1) {
    // Negative x1 or y1 mean the canvas's full width or height.
    if (x1 < 0) x1 = c.w;
    if (y1 < 0) y1 = c.h;
    const V3 f = normalize(v.target - v.eye);
    V3 right = normalize(cross(V3{0, 1, 0}, f));
    V3 up = cross(f, right);
    if (v.roll != 0) {
        const float cr = std::cos(v.roll), sr = std::sin(v.roll);
        // Turns right and up about the forward axis by `roll`.
        const V3 r2 = right * cr + up * sr, u2 = up * cr - right * sr;
        right = r2;
        up = u2;
    }
    // Half the height of the image plane at distance 1: a fov of 90 gives t = 1.
    const float t = std::tan(v.fov * 0.5f * 3.14159265f / 180.0f);
    const float aspect = float(c.w) / float(c.h);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            const float sx = ((float(px) + 0.5f) / float(c.w) * 2 - 1) * t * aspect;
            // Pixel centres map to -1..1, and up is subtracted because rows grow downward.
            const float sy = ((float(py) + 0.5f) / float(c.h) * 2 - 1) * t;
            const V3 rd = normalize(f + right * sx - up * sy);
            float dist = 0;
            int mat = -1;
            Rgb glow{};
            for (int i = 0; i < v.maxSteps && dist < v.maxDist; ++i) {
                const Sample s = scene(v.eye + rd * dist);
                const Material& m = v.materials[size_t(std::clamp(s.material, 0, int(v.materials.size()) - 1))];
                // Each step near a glowing material adds glow weighted by 1/(1 + 60 d²) and by the
                // step's distance clamped to 0.01..0.3. Rays that only pass near such a shape
                // still pick up a halo.
                if (m.glow.r + m.glow.g + m.glow.b > 0) {
                    const float k = 1.0f / (1.0f + 60.0f * s.d * s.d);
                    glow = glow + m.glow * (k * std::fmin(std::fmax(s.d, 0.01f), 0.3f));
                }
                // The hit tolerance grows with distance: 0.0006 at the eye and 0.0066 at distance
                // 10.
                if (s.d < 0.0006f * (1 + dist)) {
                    mat = s.material;
                    break;
                }
                // Steps only 92% of the distance, which leaves margin where a distance is only
                // approximate, as with smin or sdEllipsoid.
                dist += s.d * 0.92f;
            }
            Rgb col;
            if (mat >= 0) {
                col = shade(scene, v, v.eye + rd * dist, rd, mat);
                // exp(-density*dist) is the share of the surface colour kept. Rays that escape
                // take the sky without fog.
                if (v.fogDensity > 0) col = mix(v.fog, col, std::exp(-v.fogDensity * dist));
            } else {
                col = v.sky ? v.sky(rd) : Rgb{};
            }
            // Glow is added after fog, so fog never dims it.
            c.at(px, py) = col + glow;
        }
}

}  // namespace forge::ill
