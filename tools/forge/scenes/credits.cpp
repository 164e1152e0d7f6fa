// credits.cpp: the credits part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeCreditsScene(Output& out) {
    using namespace legacy;
    // Credits: a torus among orbiting cubes.
    Builder b;
    b.sc.frames = 3584;
    addMaterials(b);
    b.torus("ring", "chrome", 60, 18, {});
    b.spin("ring", {0, 0, 0}, {1, 0.3f, 0}, 0.4f);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * kPi / 4;
        const std::string n = "cube" + std::to_string(i);
        b.box(n, i % 2 ? "tiles" : "stone", {12, 12, 12}, {150 * std::cos(a), 150 * std::sin(a), 20 * std::sin(3 * a)});
        b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.3f);
    }
    b.camera([](float t) { const float a = t * 4 * kPi; return Vec3{320 * std::cos(a), 320 * std::sin(a), 90 + 60 * std::sin(t * 6)}; },
             [](float) { return Vec3{0, 0, 0}; }, 50);
    finish(out, {"scenes\\intro\\", "scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex", "SCENES\\INTRO\\INTROM27.GPK", 3584}, b, materials());
}

}  // namespace forge
