// tunnel.cpp: the doll the tunnel adds twice, jittered, at its right: in the
// rectangle (0, 27) 162 x 170, a porcelain doll's head in the dark, glass eyes
// catching a blue light; black around it, so the tunnel shows through.
#include "tools/forge/pictures/common.h"

#include <algorithm>
#include <cmath>

namespace forge::pics {

void writeTunnel(Output& out) {
    enum { kPorcelain, kEye, kHair, kDress };
    Canvas c(320, 200);
    View v;
    v.eye = {0, 0, -3.6f};
    v.target = {0, -0.05f, 0};
    v.fov = 40;
    v.sunDir = normalize(V3{-0.5f, 0.6f, -0.6f});
    v.sun = {0.6f, 0.55f, 0.55f};
    v.ambient = {0.02f, 0.02f, 0.03f};
    v.lights = {{{1.2f, -0.2f, -1.5f}, {0.2f, 0.4f, 0.8f}, 2.5f}};
    v.maxDist = 10;
    v.materials = {
        {{0.85f, 0.78f, 0.75f}, {}, {}, 0.8f, 40, 0},
        {{0.05f, 0.1f, 0.2f}, {0.05f, 0.15f, 0.3f}, {}, 2.0f, 120, 0},
        {{0.2f, 0.1f, 0.05f}, {}, {}, 0.4f, 20, 0},
        {{0.3f, 0.05f, 0.1f}, {}, {}, 0.3f, 10, 0},
    };
    const SceneFn scene = [](V3 p) {
        float head = sdEllipsoid(p - V3{0, 0.25f, 0}, V3{0.62f, 0.68f, 0.6f});
        head = smin(head, sdEllipsoid(p - V3{0, -0.05f, -0.25f}, V3{0.42f, 0.38f, 0.4f}), 0.25f);
        for (float sx : {-0.22f, 0.22f}) head = smax(head, -sdSphere(p - V3{sx, 0.16f, -0.55f}, 0.13f), 0.03f);
        Sample s{head, kPorcelain};
        for (float sx : {-0.22f, 0.22f}) {
            const float eye = sdSphere(p - V3{sx, 0.16f, -0.48f}, 0.11f);
            if (eye < s.d) s = {eye, kEye};
        }
        float hair = sdEllipsoid(p - V3{0, 0.42f, 0.12f}, V3{0.72f, 0.66f, 0.62f});
        hair = smax(hair, -(-p.z - 0.1f + 0.4f * (p.y - 0.4f)), 0.1f);
        for (float sx : {-0.65f, 0.65f}) hair = smin(hair, sdCapsule(p, V3{sx, 0.3f, 0.05f}, V3{sx * 1.1f, -0.6f, 0.1f}, 0.13f), 0.1f);
        if (hair < s.d) s = {hair, kHair};
        const float dress = sdEllipsoid(p - V3{0, -1.05f, 0}, V3{0.75f, 0.45f, 0.45f});
        if (dress < s.d) s = {dress, kDress};
        return s;
    };
    // Only the rectangle the tunnel reads is rendered; the doll sits in it.
    Canvas doll(162, 170);
    march(doll, scene, v);
    bloom(doll, 0.5f, 4, 0.5f);
    paste(c, doll, 0, 27);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x >= 162 || y < 27 || y >= 197) c.at(x, y) = {};
    // Two copies are added over a lit tunnel: the doll stays dim.
    limitMean(c, 0.016f);
    save15(out, "datas\\poupee.gpk", c);
}

}  // namespace forge::pics
