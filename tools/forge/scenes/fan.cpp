// fan.cpp: the fan part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeFanScene(Output& out) {
    using namespace legacy;
    // Fan: a hub and four blades turning.
    Builder b;
    b.sc.frames = 2912;
    addMaterials(b);
    b.cylinder("hub", "chrome", 20, 30, {});
    b.spin("hub", {0, 0, 0}, {0, 1, 0}, 9);
    for (int i = 0; i < 4; ++i) {
        const std::string n = "blade" + std::to_string(i);
        const float a = float(i) * kPi / 2;
        b.box(n, "tiles", {60, 4, 14}, {70 * std::cos(a), 0, 70 * std::sin(a)});
        b.spin(n, {0, 0, 0}, {0, 1, 0}, 9);
    }
    b.torus("cage", "stone", 150, 5, {}, 32, 6);
    b.spin("cage", {0, 0, 0}, {1, 0, 0}, 0.0f, 400);
    b.camera([](float t) { return Vec3{60 * std::sin(t * 9), -330 + 40 * std::sin(t * 5), 30 * std::cos(t * 7)}; },
             [](float) { return Vec3{0, 0, 0}; }, 55);
    finish(out, {"scenes\\vent\\", "scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", "SCENES\\vent\\ventil2b.gpk", 2912}, b, materials());
}

}  // namespace forge
