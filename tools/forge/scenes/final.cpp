// final.cpp: the final part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeFinalScene(Output& out) {
    using namespace legacy;
    // Final: a spiral of spheres around a torus, with a light.
    Builder b;
    b.sc.frames = 3405;
    addMaterials(b);
    b.torus("core", "chrome", 70, 25, {});
    b.spin("core", {0, 0, 0}, {0.2f, 1, 0}, 0.7f);
    for (int i = 0; i < 16; ++i) {
        const float a = float(i) * 2 * kPi / 16;
        const std::string n = "orb" + std::to_string(i);
        b.sphere(n, i % 3 ? "tiles" : "chrome", 10, {170 * std::cos(a), 170 * std::sin(a), 60 * std::sin(2 * a)}, 10, 6);
        b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.5f);
    }
    b.sc.addLight("omni01", {0, 0, 150});
    b.sc.addStillNodes();
    b.camera([](float t) { const float a = t * 3 * kPi; return Vec3{380 * std::cos(a), 380 * std::sin(a), 140 * std::cos(t * 5)}; },
             [](float) { return Vec3{0, 0, 0}; }, 55);
    finish(out, {"scenes\\final2\\", "scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", "scenes\\final2\\final2cc.gpk", 3405},
           b, materials(), {script::LensBlock{"omni01", true, 90, 0, 1, 1, {0}, 1}});
}

}  // namespace forge
